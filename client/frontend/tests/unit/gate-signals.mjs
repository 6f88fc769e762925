// Generated microphone signals for the noise gate, at 48 kHz mono, and a driver that feeds them to a
// processor in 128-sample render blocks. Deterministic: the noise comes from a seeded generator.

export const RATE = 48000;
export const BLOCK = 128;

export function dbToAmplitude(db) {
  return 10 ** (db / 20);
}

function samples(ms) {
  return Math.round((ms * RATE) / 1000);
}

// Small linear congruential generator, so every run sees the same noise.
function noiseSource(seed) {
  let value = seed >>> 0;
  return () => {
    value = (Math.imul(value, 1664525) + 1013904223) >>> 0;
    return value / 2 ** 31 - 1;
  };
}

/**
 * Builds a signal from segments laid end to end over a faint noise floor (-80 dB).
 * Segment kinds:
 *   { silence: ms }
 *   { speech: ms, db }              voiced sound (140 Hz and harmonics) with soft 12 ms edges
 *   { noise: ms, db }               steady white noise
 *   { level: ms, db }               steady 1 kHz sine without edges (a stretch at an exact level)
 *   { clicks: ms, everyMs, peak, bedDb }   single-sample clicks over a steady murmur at bedDb
 *   { keys: ms, seed }              keystrokes: decaying noise bursts, key down then key up
 * Returns { signal: Float32Array, marks: start time in ms of every segment }.
 */
export function buildSignal(segments, seed = 7) {
  const total = segments.reduce((sum, segment) => sum + samples(segmentMs(segment)), 0);
  const signal = new Float32Array(total);
  const random = noiseSource(seed);
  const floor = dbToAmplitude(-80) * Math.sqrt(3);
  for (let i = 0; i < total; i += 1) signal[i] = random() * floor;
  const marks = [];
  let start = 0;
  for (const segment of segments) {
    const length = samples(segmentMs(segment));
    marks.push((start * 1000) / RATE);
    writeSegment(signal.subarray(start, start + length), segment, start, random);
    start += length;
  }
  return { signal, marks };
}

function segmentMs(segment) {
  return segment.silence ?? segment.speech ?? segment.noise ?? segment.level ?? segment.clicks ?? segment.keys;
}

// Harmonic series with falling partials: a crest near 2.5, like voiced speech.
const VOICE_PARTIALS = [1, 0.7, 0.5, 0.35, 0.25, 0.18, 0.12, 0.08];
const VOICE_RMS = Math.sqrt(VOICE_PARTIALS.reduce((sum, a) => sum + (a * a) / 2, 0));

function voiced(t) {
  let value = 0;
  for (let k = 0; k < VOICE_PARTIALS.length; k += 1) {
    value += VOICE_PARTIALS[k] * Math.sin(2 * Math.PI * 140 * (k + 1) * t + k);
  }
  return value / VOICE_RMS;
}

// A 1 kHz sine at unit RMS: its level hardly moves from one 128-sample block to the next.
function steady(t) {
  return Math.SQRT2 * Math.sin(2 * Math.PI * 1000 * t);
}

function writeSegment(out, segment, offset, random) {
  const edge = samples(12);
  for (let i = 0; i < out.length; i += 1) {
    const t = (offset + i) / RATE;
    if (segment.speech !== undefined) {
      const fromEdge = Math.min(i, out.length - 1 - i);
      const envelope = fromEdge >= edge ? 1 : 0.5 - 0.5 * Math.cos((Math.PI * fromEdge) / edge);
      out[i] += voiced(t) * dbToAmplitude(segment.db) * envelope;
    } else if (segment.level !== undefined) {
      out[i] += steady(t) * dbToAmplitude(segment.db);
    } else if (segment.noise !== undefined) {
      out[i] += random() * Math.sqrt(3) * dbToAmplitude(segment.db);
    } else if (segment.clicks !== undefined) {
      out[i] += steady(t) * dbToAmplitude(segment.bedDb);
    }
  }
  if (segment.clicks !== undefined) {
    for (let at = 0; at < out.length; at += samples(segment.everyMs)) out[at] += segment.peak;
  }
  if (segment.keys !== undefined) writeKeystrokes(out, noiseSource(segment.seed ?? 3));
}

// Typing: a sharp burst on key down (1.2 ms decay) and a weaker one on key up 60-100 ms later.
function writeKeystrokes(out, random) {
  let at = samples(20);
  while (at < out.length) {
    burst(out, at, 0.35, samples(1.2), random);
    burst(out, at + samples(60 + 40 * Math.abs(random())), 0.15, samples(1.2), random);
    at += samples(130 + 90 * Math.abs(random()));
  }
}

function burst(out, at, peak, decay, random) {
  for (let i = 0; i < decay * 10 && at + i < out.length; i += 1) {
    out[at + i] += random() * peak * Math.exp(-i / decay);
  }
}

/**
 * Feeds a signal through a processor block by block.
 * Returns the output, the gate's state changes as { atMs, open } (the time the deciding block was
 * complete) and the gain after every block.
 */
export function runGate(processor, signal) {
  const output = new Float32Array(signal.length);
  const changes = [];
  const gains = [];
  let wasOpen = processor.open;
  for (let start = 0; start + BLOCK <= signal.length; start += BLOCK) {
    const out = output.subarray(start, start + BLOCK);
    const alive = processor.process([[signal.subarray(start, start + BLOCK)]], [[out]]);
    if (alive !== true) throw new Error('the processor asked to stop');
    if (processor.open !== wasOpen) {
      wasOpen = processor.open;
      changes.push({ atMs: ((start + BLOCK) * 1000) / RATE, open: wasOpen });
    }
    gains.push(processor.gain);
  }
  return { output, changes, gains };
}

export function rmsOf(signal, fromMs, toMs) {
  const from = samples(fromMs);
  const to = Math.min(signal.length, samples(toMs));
  let sum = 0;
  for (let i = from; i < to; i += 1) sum += signal[i] * signal[i];
  return Math.sqrt(sum / Math.max(1, to - from));
}
