import { test } from 'node:test';
import assert from 'node:assert/strict';
import { isSpeakingFrame, startSpeakingMeter } from '../../audio/speaking.js';
import { loadIndexPage } from './page-fixture.mjs';

test('a frame is speech only when its average byte level is strictly above 14', () => {
  const frame = (value) => new Uint8Array(128).fill(value);
  const cases = [[frame(0), false], [frame(14), false], [frame(15), true], [Uint8Array.from({ length: 128 }, (_, i) => (i < 8 ? 255 : 0)), true], [new Uint8Array(0), false]];
  for (const [bins, expected] of cases) assert.equal(isSpeakingFrame(bins), expected, `${bins[0]}…/${bins.length}`);
});

test('the meter marks the card and the account elsewhere while speaking, and stop clears and closes', () => {
  const window = loadIndexPage();
  const doc = window.document;
  const card = doc.createElement('article');
  card.setAttribute('data-user-id', '42');
  const listEntry = doc.createElement('button');
  listEntry.setAttribute('data-preview-member', '42');
  const other = doc.createElement('button');
  other.setAttribute('data-preview-member', '43');
  doc.body.append(card, listEntry, other);
  let level = 0;
  const frames = [];
  let closed = 0;
  class FakeContext {
    createMediaStreamSource() { return { connect: () => {} }; }
    createAnalyser() { return { fftSize: 0, get frequencyBinCount() { return this.fftSize / 2; }, getByteFrequencyData: (bins) => bins.fill(level) }; }
    close() { closed += 1; return Promise.resolve(); }
  }
  const stop = startSpeakingMeter(card, {}, { AudioContext: FakeContext, requestFrame: (fn) => frames.push(fn), cancelFrame: () => {} });
  const step = (value) => { level = value; frames.shift()(); };
  step(3);
  assert.equal(card.classList.contains('speaking'), false);
  step(40);
  assert.deepEqual([card, listEntry, other].map((n) => n.classList.contains('speaking')), [true, true, false]);
  step(0);
  assert.equal(listEntry.classList.contains('speaking'), false);
  step(40);
  stop();
  assert.deepEqual([card.classList.contains('speaking'), listEntry.classList.contains('speaking'), closed], [false, false, 1]);
  const noop = startSpeakingMeter(card, {}, { AudioContext: class { constructor() { throw new Error('no audio'); } } });
  assert.doesNotThrow(noop);
});
