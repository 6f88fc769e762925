// Voice's wiring with its call machinery still loading: the page's frames, connection events and
// operations reach it through the table and the realtime announcements before it exists, and are
// handed on once it is loaded.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setupPage } from './session-fixture.mjs';
import { operations, missingOperations } from '../../core/operations.js';
import { announceConnection, dispatchServerMessage } from '../../core/connection-events.js';
import { initVoice, VOICE_MESSAGE_TYPES } from '../../voice/wiring.js';

setupPage();
const seen = [];
let loaded;
const loading = new Promise((resolve) => { loaded = resolve; });
const ready = initVoice({ load: () => loading });

// A stand-in machinery of the shape `startVoiceCall` returns, recording what reaches it.
function machinery() {
  const record = (name) => (...args) => { seen.push([name, ...args]); return `${name} done`; };
  return {
    operations: {
      canKickVoiceUser: (id) => id === 7,
      updateMicState: record('updateMicState'),
      previewVoiceChannel: record('previewVoiceChannel'),
      leaveVoiceChannel: record('leaveVoiceChannel'),
    },
    messages: Object.fromEntries(VOICE_MESSAGE_TYPES.map((type) => [type, (frame) => seen.push([type, frame.n])])),
    connection: { lost: record('lost'), drawLost: record('drawLost'), ready: record('ready'), signedOut: record('signedOut') },
  };
}

test('before the machinery is loaded, frames, events and work wait for it in order, and questions answer idle', async () => {
  assert.ok(!missingOperations().includes('leaveVoiceChannel'), 'the operations are provided at once');
  const dispatched = [
    dispatchServerMessage({ type: 'peer-joined', n: 1 }),
    dispatchServerMessage({ type: 'offer', n: 2 }),
  ];
  announceConnection('connection-lost', { reconnecting: true });
  dispatched.push(dispatchServerMessage({ type: 'ice-candidate', n: 3 }));
  const left = operations.leaveVoiceChannel();
  operations.updateMicState();
  assert.equal(operations.canKickVoiceUser(7), false);
  assert.equal(operations.refreshOwnParticipant(), undefined);
  assert.deepEqual(seen, []);

  loaded(machinery());
  await ready;
  await Promise.all(dispatched);
  assert.equal(await left, 'leaveVoiceChannel done');
  assert.deepEqual(seen, [
    ['peer-joined', 1], ['offer', 2], ['lost', { reconnecting: true }], ['drawLost', { reconnecting: true }],
    ['ice-candidate', 3], ['leaveVoiceChannel'], ['updateMicState'],
  ]);
  assert.equal(operations.canKickVoiceUser(7), true);
  assert.equal(operations.previewVoiceChannel(12), 'previewVoiceChannel done', 'once loaded, calls go straight through');
});
