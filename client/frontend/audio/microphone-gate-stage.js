// The gate stage of the microphone chain: high-pass, low-pass, the noise gate (the worklet, or the
// timer-driven gate where worklets are missing), a gentle compressor, and a new one-track stream.

import { noiseGateProcessorOptions } from './noise-gate-options.js';
import { COMPAT_GATE_ANALYSER, startCompatibilityGate } from './noise-gate-compat.js';

// Beside this module, wherever the document that imports it lives.
export const NOISE_GATE_WORKLET_URL = new URL('../noise-gate-worklet.js', import.meta.url).href;
export const NOISE_GATE_PROCESSOR = 'murmelo-noise-gate';
const FILTER_Q = 0.7;
const COMPRESSOR = Object.freeze({ threshold: -22, knee: 10, ratio: 2.2, attack: 0.004, release: 0.16 });

/**
 * Builds the gate stage for `inputStream` with a mode's `gate` settings and registers its output.
 * @param {MediaStream} inputStream
 * @param {object} gate
 * @param {object} env
 * @param {ReturnType<import('./microphone-registry.js').createMicrophoneRegistry>} env.registry
 * @param {typeof AudioContext} [env.AudioContext]
 * @param {typeof AudioWorkletNode} [env.AudioWorkletNode]
 * @param {typeof MediaStream} [env.MediaStream]
 * @param {string} [env.workletUrl]
 * @param {object} [env.clock] for the timer-driven gate
 * @param {Pick<Console, 'warn'>} [env.logger]
 * @returns {Promise<MediaStream>}
 */
export async function createStrongNoiseSuppressionStream(inputStream, gate, env) {
  const {
    registry, AudioContext: Context = globalThis.AudioContext ?? globalThis.webkitAudioContext,
    AudioWorkletNode: WorkletNode = globalThis.AudioWorkletNode, MediaStream: Stream = globalThis.MediaStream,
    workletUrl = NOISE_GATE_WORKLET_URL, clock, logger = console,
  } = env;
  if (typeof Context !== 'function') throw new Error('Web Audio API недоступен');
  const context = new Context({ latencyHint: 'interactive' });
  let gateTimer = null;
  try {
    await context.resume?.();
    const source = context.createMediaStreamSource(inputStream);
    const highpass = biquad(context, 'highpass', gate.highpass);
    const lowpass = biquad(context, 'lowpass', gate.lowpass);
    const compressor = context.createDynamicsCompressor();
    for (const [name, value] of Object.entries(COMPRESSOR)) compressor[name].value = value;
    const destination = context.createMediaStreamDestination();
    source.connect(highpass);
    highpass.connect(lowpass);

    let gateNode = null;
    try {
      gateNode = await createGateWorklet(context, WorkletNode, workletUrl, gate);
      lowpass.connect(gateNode);
      gateNode.connect(compressor);
    } catch (error) {
      // The stage still gates, with the coarser timer-driven gate.
      logger.warn('Murmelo noise gate worklet unavailable, using the compatibility gate:', error);
      gateNode = null;
      const analyser = context.createAnalyser();
      analyser.fftSize = COMPAT_GATE_ANALYSER.fftSize;
      analyser.smoothingTimeConstant = COMPAT_GATE_ANALYSER.smoothingTimeConstant;
      const gain = context.createGain();
      gain.gain.value = gate.closedGain;
      lowpass.connect(analyser);
      lowpass.connect(gain);
      gain.connect(compressor);
      gateTimer = startCompatibilityGate({ context, analyser, gainNode: gain, gate, ...(clock ? { clock } : {}) });
    }
    compressor.connect(destination);

    const track = destination.stream?.getAudioTracks?.()[0];
    if (!track) throw new Error('Не удалось создать обработанный аудиотрек');
    track.contentHint = 'speech';
    const output = new Stream([track]);
    registry.register(output, { upstreamStream: inputStream, sourceStream: inputStream, context, gateTimer, gateNode });
    return output;
  } catch (error) {
    if (gateTimer != null) (clock?.clearInterval ?? globalThis.clearInterval)(gateTimer);
    context.close?.()?.catch?.(() => {});
    throw error;
  }
}

function biquad(context, type, frequency) {
  const filter = context.createBiquadFilter();
  filter.type = type;
  filter.frequency.value = frequency;
  filter.Q.value = FILTER_Q;
  return filter;
}

async function createGateWorklet(context, WorkletNode, workletUrl, gate) {
  if (!context.audioWorklet || typeof WorkletNode !== 'function') throw new Error('AudioWorklet недоступен');
  await context.audioWorklet.addModule(workletUrl);
  return new WorkletNode(context, NOISE_GATE_PROCESSOR, {
    numberOfInputs: 1,
    numberOfOutputs: 1,
    outputChannelCount: [1],
    processorOptions: noiseGateProcessorOptions(gate),
  });
}
