// The microphone's noise gate, run on the audio rendering thread. Loaded with audioWorklet.addModule;
// Node can import the processor class too, so the same code is tested offline.

export const NOISE_GATE_DEFAULTS = Object.freeze({
  openDb: -48,
  closeDb: -54,
  holdMs: 180,
  closedGain: 0.025,
  openConfirmMs: 0,
  lookaheadMs: 0,
  attackMs: 6,
  releaseMs: 45,
  transientCrest: 0,
  transientRise: 0,
});

const DEFAULT_BLOCK = 128;
// Slow enough that a click after silence stands out, fast enough to follow speech.
const REFERENCE_KEEP = 0.72;
const REFERENCE_TAKE = 0.28;
// A weak block only dents a speech candidate instead of throwing it away.
const WEAK_BLOCK_SHARE = 0.35;

const Base = globalThis.AudioWorkletProcessor ?? class {};

function readOptions(raw) {
  const source = raw && typeof raw === 'object' ? raw : {};
  const options = {};
  for (const [name, fallback] of Object.entries(NOISE_GATE_DEFAULTS)) {
    const value = source[name];
    options[name] = typeof value === 'number' && Number.isFinite(value) ? value : fallback;
  }
  return options;
}

function msToSamples(ms, rate) {
  return Math.max(0, Math.round((ms * rate) / 1000));
}

function smoothingFactor(rate, ms) {
  return 1 - Math.exp(-1 / Math.max(1, (rate * ms) / 1000));
}

export class MurmeloNoiseGateProcessor extends Base {
  /**
   * @param {{ processorOptions?: object }} [nodeOptions]
   * @param {number} [rate] samples per second; the worklet scope's own rate when omitted
   */
  constructor(nodeOptions, rate = globalThis.sampleRate ?? 48000) {
    super(nodeOptions);
    const options = readOptions(nodeOptions?.processorOptions);
    this.rate = rate > 0 ? rate : 48000;
    this.openDb = options.openDb;
    this.closeDb = options.closeDb;
    this.closedGain = options.closedGain;
    this.transientCrest = options.transientCrest;
    this.transientRise = options.transientRise;
    this.holdSamples = msToSamples(options.holdMs, this.rate);
    this.confirmSamples = msToSamples(options.openConfirmMs, this.rate);
    this.lookaheadSamples = msToSamples(options.lookaheadMs, this.rate);
    this.attackFactor = smoothingFactor(this.rate, options.attackMs);
    this.releaseFactor = smoothingFactor(this.rate, options.releaseMs);
    this.gain = this.closedGain;
    this.open = false;
    this.samplesSinceVoice = this.holdSamples + 1;
    this.candidateSamples = 0;
    this.previousRms = 1e-6;
    this.delayBuffers = [];
    this.delayLength = 0;
    this.writePosition = 0;
    this.gains = new Float32Array(DEFAULT_BLOCK);
  }

  process(inputs, outputs) {
    const input = inputs?.[0];
    const output = outputs?.[0];
    if (!input || !output || input.length === 0 || output.length === 0) return true;

    const blockLength = input[0]?.length || DEFAULT_BLOCK;
    const level = measureBlock(input);
    const transient = this.transientCrest > 0 && this.transientRise > 0
      && level.crest >= this.transientCrest
      && level.rms / Math.max(this.previousRms, 1e-6) >= this.transientRise;
    this.decide(level.db, transient, blockLength);
    this.previousRms = Math.max(1e-7, REFERENCE_KEEP * this.previousRms + REFERENCE_TAKE * level.rms);

    if (this.lookaheadSamples > 0) this.ensureDelayLine(input.length, output.length, blockLength);
    this.render(input, output, blockLength);
    return true;
  }

  decide(levelDb, transient, blockLength) {
    const voiced = levelDb >= this.closeDb;
    if (!this.open) {
      if (levelDb >= this.openDb && !transient) {
        this.candidateSamples += blockLength;
      } else if (voiced && !transient) {
        this.candidateSamples = Math.max(0, this.candidateSamples - Math.round(WEAK_BLOCK_SHARE * blockLength));
      } else {
        this.candidateSamples = 0;
      }
      if ((this.confirmSamples === 0 || this.candidateSamples >= this.confirmSamples) && voiced) {
        this.open = true;
        this.samplesSinceVoice = 0;
      }
      return;
    }
    if (voiced) {
      this.samplesSinceVoice = 0;
      return;
    }
    this.samplesSinceVoice += blockLength;
    if (this.samplesSinceVoice >= this.holdSamples) {
      this.open = false;
      this.candidateSamples = 0;
    }
  }

  ensureDelayLine(inputChannels, outputChannels, blockLength) {
    const needed = this.lookaheadSamples + Math.max(256, blockLength) + 8;
    const channels = Math.max(inputChannels, outputChannels);
    if (this.delayLength >= needed && this.delayBuffers.length >= channels) return;
    this.delayBuffers = Array.from({ length: channels }, () => new Float32Array(needed));
    this.delayLength = needed;
    this.writePosition = 0;
  }

  // Per-sample gains first, then one tight loop per channel.
  render(input, output, blockLength) {
    const target = this.open ? 1 : this.closedGain;
    const alpha = this.open ? this.attackFactor : this.releaseFactor;
    if (this.gains.length < blockLength) this.gains = new Float32Array(blockLength);
    const gains = this.gains;
    let gain = this.gain;
    for (let i = 0; i < blockLength; i += 1) {
      gain += (target - gain) * alpha;
      gains[i] = gain;
    }
    this.gain = gain;

    const lastInput = input.length - 1;
    const lookahead = this.lookaheadSamples;
    const length = this.delayLength;
    for (let ch = 0; ch < output.length; ch += 1) {
      const source = input[Math.min(ch, lastInput)];
      const sink = output[ch];
      const available = Math.min(source.length, blockLength);
      if (lookahead === 0) {
        for (let i = 0; i < blockLength; i += 1) sink[i] = (i < available ? source[i] : 0) * gains[i];
        continue;
      }
      const buffer = this.delayBuffers[ch];
      let write = this.writePosition;
      let read = write - lookahead;
      if (read < 0) read += length;
      for (let i = 0; i < blockLength; i += 1) {
        buffer[write] = i < available ? source[i] : 0;
        sink[i] = buffer[read] * gains[i];
        write += 1;
        if (write === length) write = 0;
        read += 1;
        if (read === length) read = 0;
      }
    }
    if (lookahead > 0) this.writePosition = (this.writePosition + blockLength) % length;
  }
}

// Level of one block over every channel: RMS, its dB value and the crest (peak / RMS).
function measureBlock(input) {
  let sum = 0;
  let peak = 0;
  let count = 0;
  for (const channel of input) {
    for (let i = 0; i < channel.length; i += 1) {
      const sample = channel[i];
      sum += sample * sample;
      const magnitude = Math.abs(sample);
      if (magnitude > peak) peak = magnitude;
    }
    count += channel.length;
  }
  const rms = Math.sqrt(sum / Math.max(1, count));
  return {
    rms,
    db: 20 * Math.log10(Math.max(rms, 1e-8)),
    crest: peak / Math.max(rms, 1e-7),
  };
}

if (typeof globalThis.registerProcessor === 'function') {
  globalThis.registerProcessor('murmelo-noise-gate', MurmeloNoiseGateProcessor);
}
