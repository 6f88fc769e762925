// Noise gate cost, run on demand:
//   node bench/voice/gate.mjs [--seconds 60] [--runs 5]
// Feeds generated microphone audio (speech, pauses, typing, murmur; 48 kHz mono, 128-sample blocks)
// through the gate processor in the `strong` and `extreme` settings, and through a plain copy loop
// as the baseline, in the same process. Prints the median time per run, the share of one core that
// real-time processing of that audio takes (aim: under 0.5 %), and the ratio to the baseline.
import { parseArgs } from 'node:util';
import { MurmeloNoiseGateProcessor } from '../../client/frontend/noise-gate-worklet.js';
import { noiseGateProcessorOptions } from '../../client/frontend/audio/noise-gate-options.js';
import { NOISE_SUPPRESSION_MODES } from '../../client/frontend/core/preference-values.js';
import { RATE, BLOCK, buildSignal } from '../../client/frontend/tests/unit/gate-signals.mjs';

const { values: opts } = parseArgs({
  options: { seconds: { type: 'string', default: '60' }, runs: { type: 'string', default: '5' } },
});
const seconds = Number(opts.seconds);
const runs = Number(opts.runs);

// A ten-second scene, repeated to the requested length.
const scene = [
  { silence: 800 }, { speech: 1400, db: -22 }, { silence: 300 }, { speech: 900, db: -28 },
  { keys: 2000, seed: 5 }, { noise: 1500, db: -60 }, { speech: 1800, db: -20 },
  { clicks: 800, everyMs: 8, peak: 0.4, bedDb: -49 }, { silence: 500 },
];
const { signal: sceneSignal } = buildSignal(scene);
const blocks = Math.floor((seconds * RATE) / BLOCK);
const sceneBlocks = Math.floor(sceneSignal.length / BLOCK);
const inputs = Array.from({ length: sceneBlocks }, (_, b) => [[sceneSignal.subarray(b * BLOCK, (b + 1) * BLOCK)]]);
const output = [[new Float32Array(BLOCK)]];

class CopyProcessor {
  process(input, out) {
    const from = input[0][0];
    const to = out[0][0];
    for (let i = 0; i < from.length; i += 1) to[i] = from[i];
    return true;
  }
}

function timeRun(makeProcessor) {
  const processor = makeProcessor();
  const started = process.hrtime.bigint();
  for (let b = 0; b < blocks; b += 1) processor.process(inputs[b % sceneBlocks], output);
  return Number(process.hrtime.bigint() - started) / 1e6;
}

function medianMs(makeProcessor) {
  timeRun(makeProcessor); // warm-up
  const times = Array.from({ length: runs }, () => timeRun(makeProcessor));
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

const gate = (mode) => () => new MurmeloNoiseGateProcessor(
  { processorOptions: noiseGateProcessorOptions(NOISE_SUPPRESSION_MODES[mode].gate) }, RATE);

const baseline = medianMs(() => new CopyProcessor());
const audioMs = seconds * 1000;
console.log(`${seconds} s of 48 kHz mono, median of ${runs} runs`);
console.log(`  baseline copy loop   ${baseline.toFixed(2)} ms   ${((100 * baseline) / audioMs).toFixed(4)} % of one core`);
for (const mode of ['strong', 'extreme']) {
  const ms = medianMs(gate(mode));
  const share = (100 * ms) / audioMs;
  console.log(`  gate ${mode.padEnd(8)}        ${ms.toFixed(2)} ms   ${share.toFixed(4)} % of one core`
    + `   ${(ms / baseline).toFixed(1)}x baseline   ${share < 0.5 ? 'within' : 'over'} the 0.5 % aim`);
}
