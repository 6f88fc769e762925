// The microphone chain: capture with the mode's constraints, then the gate stage when the mode has a
// gate. Every stream is registered, so that releasing the returned stream releases the whole chain.

import { NOISE_SUPPRESSION_MODES } from '../core/preference-values.js';
import { createStrongNoiseSuppressionStream } from './microphone-gate-stage.js';

const DEFAULT_MODE = 'standard';

/** The mode's name as kept in the state: a name not in the table counts as the default. */
export function noiseSuppressionModeName(name) {
  return typeof name === 'string' && Object.hasOwn(NOISE_SUPPRESSION_MODES, name) ? name : DEFAULT_MODE;
}

/** The mode record for a mode name. */
export function currentNoiseSuppressionMode(name) {
  return NOISE_SUPPRESSION_MODES[noiseSuppressionModeName(name)];
}

/** Capture constraints: the chosen input (when one is chosen), echo cancellation always, mono 48 kHz. */
export function microphoneConstraints(mode, deviceId) {
  const audio = {
    echoCancellation: true,
    noiseSuppression: mode.browser,
    autoGainControl: mode.autoGain,
    channelCount: 1,
    sampleRate: 48000,
  };
  if (typeof deviceId === 'string' && deviceId) audio.deviceId = { exact: deviceId };
  return { audio, video: false };
}

/**
 * A new processed microphone stream.
 * @param {object} options
 * @param {string} options.modeName
 * @param {string} [options.deviceId]
 * @param {MediaDevices} options.mediaDevices
 * @param {ReturnType<import('./microphone-registry.js').createMicrophoneRegistry>} options.registry
 * @param {(stream: MediaStream) => Promise<MediaStream>} [options.neuralStage] the neural filter, when on
 * @param {object} [options.gateEnv] passed on to the gate stage (engine constructors, clock, logger)
 */
export async function getMicrophoneStream({ modeName, deviceId, mediaDevices, registry, neuralStage, gateEnv = {} }) {
  const mode = currentNoiseSuppressionMode(modeName);
  if (!mediaDevices?.getUserMedia) throw new Error('Этот WebView2 не поддерживает захват микрофона');
  const capture = await mediaDevices.getUserMedia(microphoneConstraints(mode, deviceId));
  for (const track of capture.getAudioTracks()) track.contentHint = 'speech';
  registry.register(capture, { sourceStream: capture });
  let current = capture;
  try {
    if (mode.gate) current = await createStrongNoiseSuppressionStream(current, mode.gate, { ...gateEnv, registry });
    if (neuralStage) current = await neuralStage(current);
    return current;
  } catch (error) {
    registry.release(current);
    if (current !== capture) registry.release(capture);
    throw error;
  }
}
