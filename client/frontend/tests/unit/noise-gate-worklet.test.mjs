import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { MurmeloNoiseGateProcessor } from '../../noise-gate-worklet.js';
import { noiseGateProcessorOptions } from '../../audio/noise-gate-options.js';
import { NOISE_SUPPRESSION_MODES } from '../../core/preference-values.js';
import { RATE, BLOCK, buildSignal, runGate, rmsOf } from './gate-signals.mjs';

const STRONG = noiseGateProcessorOptions(NOISE_SUPPRESSION_MODES.strong.gate);
const EXTREME = noiseGateProcessorOptions(NOISE_SUPPRESSION_MODES.extreme.gate);
const EXTREME_WITHOUT_CLICK_TEST = { ...EXTREME, transientCrest: 0, transientRise: 0 };
const CONFIGS = { strong: STRONG, extreme: EXTREME, 'extreme without click test': EXTREME_WITHOUT_CLICK_TEST };

function gateFor(config) {
  return new MurmeloNoiseGateProcessor({ processorOptions: CONFIGS[config] }, RATE);
}

// One block of 128 samples at 48 kHz lasts 8/3 ms; segment lengths below are often whole blocks.
const BLOCK_MS = (BLOCK * 1000) / RATE;
const opens = (from, to) => ({ open: true, from, to });
const closes = (from, to) => ({ open: false, from, to });

describe('noise gate: when it opens and closes', () => {
  const speechBurst = [{ silence: 200 }, { speech: 600, db: -24 }, { silence: 700 }];
  const typing = [{ silence: 20 }, { keys: 2500, seed: 11 }];
  // Single-sample clicks every three blocks over a murmur between the two thresholds.
  const clicksOverMurmur = [{ silence: 96 }, { clicks: 1800, everyMs: 8, peak: 0.5, bedDb: -49 }];
  const cases = [
    // signal, config, expected state changes (time windows in ms); `more` = later changes not checked
    ['speech after silence', speechBurst, 'extreme', [opens(248, 256), closes(1054, 1064)]],
    ['speech after silence', speechBurst, 'strong', [opens(200, 206), closes(974, 984)]],
    ['typing', typing, 'extreme', []],
    ['typing', typing, 'strong', [opens(40, 43)], 'more'],
    ['clicks over a murmur', clicksOverMurmur, 'extreme', []],
    ['clicks over a murmur', clicksOverMurmur, 'extreme without click test', [opens(300, 1896)], 'more'],
    ['clicks over a murmur', clicksOverMurmur, 'strong', [opens(96, 99)], 'more'],
    ['steady noise at -60 dB', [{ noise: 2000, db: -60 }], 'strong', []],
    ['steady noise at -60 dB', [{ noise: 2000, db: -60 }], 'extreme', []],
    ['a steady -56 dB tone', [{ level: 1000, db: -56 }], 'strong', []],
    ['a steady -50 dB tone', [{ level: 1000, db: -50 }], 'strong', [opens(0, 3)]],
    ['a steady -50 dB tone', [{ level: 1000, db: -50 }], 'extreme', []],
    ['loud, then -56 dB (hold)', [{ level: 296, db: -30 }, { level: 1000, db: -56 }], 'strong', [opens(0, 3), closes(474, 480)]],
    ['loud, then -60 dB (hold)', [{ level: 296, db: -30 }, { level: 1000, db: -60 }], 'extreme', [opens(48, 51), closes(554, 560)]],
    // 24 ms of speech, one weak block, then more speech: the weak block costs 35 % of a block, not the candidate
    ['a weak block inside a candidate', [{ silence: 96 }, { level: 24, db: -30 }, { level: BLOCK_MS, db: -48 },
      { level: 200, db: -30 }, { silence: 100 }], 'extreme', [opens(148.5, 150.5)], 'more'],
    // the same stretch below the close threshold throws the candidate away: 48 ms from the dip's end
    ['a silent block inside a candidate', [{ silence: 96 }, { level: 24, db: -30 }, { level: BLOCK_MS, db: -70 },
      { level: 200, db: -30 }, { silence: 100 }], 'extreme', [opens(170, 172)], 'more'],
  ];
  for (const [name, segments, config, expected, more] of cases) {
    test(`${name} in ${config}`, () => {
      const { signal } = buildSignal(segments);
      const { changes } = runGate(gateFor(config), signal);
      const seen = more ? changes.slice(0, expected.length) : changes;
      assert.equal(seen.length, expected.length, `changes: ${JSON.stringify(changes.slice(0, 6))}`);
      expected.forEach((want, index) => {
        const got = seen[index];
        assert.equal(got.open, want.open, `change ${index}: ${JSON.stringify(got)}`);
        assert.ok(got.atMs >= want.from && got.atMs <= want.to,
          `change ${index} at ${got.atMs.toFixed(2)} ms, expected ${want.from}..${want.to}`);
      });
    });
  }
});

describe('noise gate: gain', () => {
  // Time for the gain to cover 63 % of its way, after the opening or closing block.
  function timeConstantMs(gains, changeIndex, from, to) {
    const goal = from + (to - from) * (1 - Math.exp(-1));
    for (let block = changeIndex; block < gains.length; block += 1) {
      const reached = to > from ? gains[block] >= goal : gains[block] <= goal;
      if (reached) return (block - changeIndex + 1) * BLOCK_MS;
    }
    return Infinity;
  }

  for (const [config, attackMs, releaseMs, closedGain] of [['strong', 6, 45, 0.025], ['extreme', 2.5, 55, 0.0015]]) {
    test(`${config}: the gain opens with ${attackMs} ms and closes with ${releaseMs} ms`, () => {
      const { signal } = buildSignal([{ level: 400, db: -30 }, { silence: 800 }]);
      const { changes, gains } = runGate(gateFor(config), signal);
      assert.equal(changes.length, 2);
      const [openBlock, closeBlock] = changes.map((change) => Math.round(change.atMs / BLOCK_MS) - 1);
      const attack = timeConstantMs(gains, openBlock, closedGain, 1);
      const release = timeConstantMs(gains, closeBlock, 1, closedGain);
      assert.ok(Math.abs(attack - attackMs) <= BLOCK_MS, `attack ${attack} ms`);
      assert.ok(Math.abs(release - releaseMs) <= BLOCK_MS, `release ${release} ms`);
    });
  }

  for (const [config, closedGain, delay] of [['strong', 0.025, 0], ['extreme', 0.0015, 2688]]) {
    test(`${config}: a settled closed gate passes the input times ${closedGain}, never silence`, () => {
      const { signal } = buildSignal([{ noise: 1000, db: -60 }]);
      const { output } = runGate(gateFor(config), signal);
      for (let i = signal.length - 4800; i < signal.length; i += 1) {
        const expected = signal[i - delay] * closedGain;
        assert.ok(Math.abs(output[i] - expected) <= 1e-9 + Math.abs(expected) * 1e-4, `sample ${i}`);
      }
      assert.ok(rmsOf(output, 900, 1000) > 0);
    });
  }

  test('extreme: the onset of confirmed speech comes out of the look-ahead at full level', () => {
    const { signal } = buildSignal([{ silence: 200 }, { speech: 400, db: -24 }, { silence: 200 }]);
    const { output } = runGate(gateFor('extreme'), signal);
    // The input's first 20 ms of speech leave the gate 56 ms later.
    const ratio = rmsOf(output, 256, 276) / rmsOf(signal, 200, 220);
    assert.ok(ratio > 0.95, `onset kept at ${ratio.toFixed(3)} of its level`);
    assert.ok(rmsOf(output, 150, 250) < 1e-4, 'nothing but the residue before the onset');
  });

  test('strong: without look-ahead the output is not delayed', () => {
    const { signal } = buildSignal([{ level: 96, db: -20 }]);
    const { output } = runGate(gateFor('strong'), signal);
    for (let i = 3800; i < signal.length; i += 1) assert.ok(Math.abs(output[i] - signal[i]) < 1e-6, `sample ${i}`);
  });
});

describe('noise gate: blocks and options', () => {
  test('a block without input or output channels leaves the output alone and keeps the node alive', () => {
    const gate = gateFor('extreme');
    const untouched = new Float32Array(BLOCK).fill(0.5);
    for (const [inputs, outputs] of [[[[]], [[untouched]]], [[], [[untouched]]], [[[new Float32Array(BLOCK)]], [[]]]]) {
      assert.equal(gate.process(inputs, outputs), true);
    }
    assert.ok(untouched.every((sample) => sample === 0.5));
    assert.equal(gate.open, false);
  });

  test('a mono input fills every output channel and a missing input channel counts as silence', () => {
    const gate = new MurmeloNoiseGateProcessor({ processorOptions: { ...STRONG, closedGain: 1 } }, RATE);
    const input = new Float32Array(BLOCK).fill(0.25);
    const left = new Float32Array(BLOCK);
    const right = new Float32Array(BLOCK);
    assert.equal(gate.process([[input]], [[left, right]]), true);
    assert.ok(left.every((s) => Math.abs(s - 0.25) < 1e-6) && right.every((s) => Math.abs(s - 0.25) < 1e-6));
  });

  test('missing or non-numeric options take their defaults; times follow the sample rate', () => {
    const gate = new MurmeloNoiseGateProcessor({ processorOptions: { holdMs: 'long', openDb: NaN, closedGain: Infinity, lookaheadMs: -5 } }, 44100);
    assert.deepEqual(
      [gate.openDb, gate.closeDb, gate.holdSamples, gate.closedGain, gate.confirmSamples, gate.lookaheadSamples, gate.gain],
      [-48, -54, Math.round(0.18 * 44100), 0.025, 0, 0, 0.025],
    );
    const extreme = gateFor('extreme');
    assert.deepEqual([extreme.holdSamples, extreme.confirmSamples, extreme.lookaheadSamples], [12480, 2304, 2688]);
    assert.equal(new MurmeloNoiseGateProcessor(undefined, RATE).holdSamples, 8640);
  });

  test('the page fills in the values a mode leaves out', () => {
    assert.deepEqual(STRONG, {
      openDb: -48, closeDb: -54, holdMs: 180, closedGain: 0.025,
      openConfirmMs: 0, lookaheadMs: 0, attackMs: 6, releaseMs: 45, transientCrest: 0, transientRise: 0,
    });
    assert.deepEqual(EXTREME, {
      openDb: -45, closeDb: -52, holdMs: 260, closedGain: 0.0015,
      openConfirmMs: 48, lookaheadMs: 56, attackMs: 2.5, releaseMs: 55, transientCrest: 5.4, transientRise: 2.4,
    });
  });
});
