import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  analyserLevelDb, createCompatibilityGate, startCompatibilityGate, COMPAT_GATE_TICK_MS,
} from '../../audio/noise-gate-compat.js';
import { NOISE_SUPPRESSION_MODES } from '../../core/preference-values.js';

const GATES = { strong: NOISE_SUPPRESSION_MODES.strong.gate, extreme: NOISE_SUPPRESSION_MODES.extreme.gate };

// Levels as [duration ms, dB] stretches, ticked every 20 ms; returns the state changes as [ms, open].
function drive(gateName, stretches) {
  const gate = createCompatibilityGate(GATES[gateName]);
  const changes = [];
  let open = false;
  let start = 0;
  let t = COMPAT_GATE_TICK_MS;
  for (const [duration, db] of stretches) {
    for (; t <= start + duration; t += COMPAT_GATE_TICK_MS) {
      if (gate.step(db, t) !== open) {
        open = !open;
        changes.push([t, open]);
      }
    }
    start += duration;
  }
  return changes;
}

describe('compatibility gate decisions', () => {
  const cases = [
    ['strong', 'speech after silence opens at once and closes after the hold',
      [[200, -70], [400, -40], [600, -70]], [[220, true], [780, false]]],
    ['strong', 'a level between the thresholds never opens a closed gate', [[1000, -50]], []],
    ['strong', 'a level between the thresholds keeps an open gate open',
      [[100, -30], [500, -50], [300, -70]], [[20, true], [780, false]]],
    ['extreme', 'speech is confirmed for 48 ms before opening', [[200, -70], [400, -40]], [[280, true]]],
    ['extreme', 'a tick between the thresholds keeps the candidate',
      [[200, -70], [40, -40], [20, -48], [200, -40]], [[280, true]]],
    ['extreme', 'a tick below the close threshold drops the candidate',
      [[200, -70], [40, -40], [20, -60], [200, -40]], [[340, true]]],
    ['extreme', 'a single loud tick never opens', [[200, -70], [20, -20], [500, -70]], []],
    ['extreme', 'the hold is 260 ms', [[100, -30], [600, -70]], [[80, true], [360, false]]],
  ];
  for (const [gateName, name, stretches, expected] of cases) {
    test(`${gateName}: ${name}`, () => {
      assert.deepEqual(drive(gateName, stretches), expected);
    });
  }
});

describe('analyser level', () => {
  const cases = [
    ['silence (all 128) is floored', new Uint8Array(1024).fill(128), -140],
    ['full scale (all 0)', new Uint8Array(1024).fill(0), 0],
    ['half the samples at half scale', Uint8Array.from({ length: 1024 }, (_, i) => (i % 2 ? 192 : 128)), -9.031],
    ['no samples', new Uint8Array(0), -140],
  ];
  for (const [name, bytes, db] of cases) {
    test(name, () => assert.ok(Math.abs(analyserLevelDb(bytes) - db) < 0.01, `${analyserLevelDb(bytes)}`));
  }
});

test('the timer reads the analyser, schedules the gain and survives a failing tick', () => {
  let tick = null;
  let now = 0;
  let level = 128;
  const scheduled = [];
  const analyser = {
    fftSize: 1024,
    getByteTimeDomainData(bytes) {
      if (level === null) throw new Error('analyser gone');
      bytes.fill(level);
    },
  };
  const gainNode = { gain: { setTargetAtTime: (...args) => scheduled.push(args) } };
  const clock = { setInterval: (fn, ms) => { tick = fn; assert.equal(ms, 20); return 42; }, now: () => now };
  const id = startCompatibilityGate({ context: { currentTime: 1.5 }, analyser, gainNode, gate: GATES.strong, clock });
  assert.equal(id, 42);
  now = 20; tick();
  level = 0; now = 40; tick();
  level = null; now = 60; tick();
  assert.deepEqual(scheduled, [[0.025, 1.5, 0.045], [1, 1.5, 0.008]]);
});
