// play_notification_sound into a PulseAudio null sink, recorded from its monitor.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { PrivateSession } from './lib/private-session.mjs';

const RATE = 44100;
let session;

before(async () => {
  session = await PrivateSession.create();
  await session.startPulse();
});

after(() => session?.stop());

const play = (...requests) => {
  const args = ['--gap-ms', '200', '--linger-ms', '1600'];
  for (const [kind, soundSet, volume] of requests) args.push('play_notification_sound', JSON.stringify({ kind, soundSet, volume }));
  return session.runDriver(args);
};

function peakOf(samples) {
  let peak = 0;
  for (const s of samples) peak = Math.max(peak, Math.abs(s));
  return peak;
}

// Seconds from the first to the last sample above a small share of the peak.
function audibleSeconds(samples, share = 0.02) {
  const floor = peakOf(samples) * share;
  let first = -1;
  let last = -1;
  for (let i = 0; i < samples.length; i += 1) {
    if (Math.abs(samples[i]) > floor) {
      if (first < 0) first = i;
      last = i;
    }
  }
  return first < 0 ? 0 : (last - first + 1) / RATE;
}

test('half the volume gives half the peak', async (t) => {
  let lines;
  const full = await session.record(async () => { lines = await play(['join', 'crystal', 1]); });
  assert.deepEqual(lines, ['ok {"value":null}']);
  const half = await session.record(async () => { lines = await play(['join', 'crystal', 0.5]); });
  assert.deepEqual(lines, ['ok {"value":null}']);

  const fullPeak = peakOf(full);
  assert.ok(fullPeak > 10000, `the sound was heard (peak ${fullPeak})`);
  const ratio = peakOf(half) / fullPeak;
  t.diagnostic(`peaks ${fullPeak} / ${peakOf(half)}`);
  assert.ok(ratio > 0.45 && ratio < 0.55, `peak ratio ${ratio}`);
  const seconds = audibleSeconds(full);
  assert.ok(seconds > 0.6 && seconds <= 0.95, `crystal join lasts about 0.92 s, heard ${seconds}`);
});

test('two quick message sounds overlap', async (t) => {
  const one = audibleSeconds(await session.record(() => play(['message', 'soft', 1])));
  const two = audibleSeconds(await session.record(() => play(['message', 'soft', 1], ['message', 'soft', 1])));
  t.diagnostic(`one ${one} s, two ${two} s`);
  assert.ok(one > 0.2 && one <= 0.4, `one message sound: ${one} s`);
  // The second starts 200 ms after the first: longer than one sound, far
  // shorter than the two played one after the other.
  assert.ok(two > one + 0.1, `two sounds ${two} s vs one ${one} s`);
  assert.ok(two < 2 * one - 0.05, `two sounds ${two} s vs one ${one} s`);
});

test('unknown kinds and silent volumes play nothing and still succeed', async () => {
  let lines;
  const recorded = await session.record(async () => {
    lines = await play(['Join', 'crystal', 1], ['join', 'crystal', -1]);
  });
  assert.deepEqual(lines, ['ok {"value":null}', 'ok {"value":null}']);
  assert.equal(peakOf(recorded), 0);
});

test('without a sound server the command still succeeds', async () => {
  const lines = await session.runDriver(
    ['play_notification_sound', JSON.stringify({ kind: 'message', soundSet: 'soft', volume: 1 })],
    { PULSE_SERVER: `unix:${session.root}/nothing-here` },
  );
  assert.deepEqual(lines, ['ok {"value":null}']);
});
