import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createVoiceChainSwitch } from '../../audio/chain-switch.js';
import { fakeStream, fakeTrack } from './voice-fixture.mjs';

function sender(track, { fails = false } = {}) {
  return {
    track,
    replaceTrack: async function replaceTrack(next) {
      if (fails && next !== this.original) throw new Error('replace refused');
      this.track = next;
    },
  };
}

function setup({ failingPeer = false } = {}) {
  const oldStream = fakeStream([fakeTrack()], 'old');
  const oldTrack = oldStream.getAudioTracks()[0];
  const env = { released: [], installed: [], built: [] };
  const peers = new Map();
  for (const id of ['a', 'b']) {
    const s = sender(oldTrack, { fails: failingPeer && id === 'b' });
    s.original = oldTrack;
    peers.set(id, { pc: { getSenders: () => [s], addTrack: () => null }, voiceSender: s });
  }
  env.state = { localStream: oldStream, peers };
  let current = { stream: oldStream, release: () => env.released.push('old') };
  env.chain = createVoiceChainSwitch({
    state: env.state,
    openStream: async (overrides) => {
      const stream = fakeStream([fakeTrack()], `new-${env.built.length}`);
      env.built.push(overrides);
      return { stream, release: () => env.released.push(stream.id) };
    },
    replaceLocalStream: (handle) => { current.release(); current = handle; env.state.localStream = handle.stream; },
    afterInstall: (stream) => env.installed.push(stream.id),
  });
  env.oldTrack = oldTrack;
  return env;
}

test('a rebuild puts the new track on every peer, then releases the old chain', async () => {
  const env = setup();
  assert.equal(await env.chain.rebuild({ inputDeviceId: '' }), 'installed');
  const track = env.state.localStream.getAudioTracks()[0];
  for (const peer of env.state.peers.values()) assert.equal(peer.voiceSender.track, track);
  assert.deepEqual({ released: env.released, installed: env.installed, built: env.built },
    { released: ['old'], installed: ['new-0'], built: [{ inputDeviceId: '' }] });
});

test('a peer refusing the new track leaves every peer and the state on the old chain', async () => {
  const env = setup({ failingPeer: true });
  await assert.rejects(env.chain.rebuild(), /replace refused/);
  for (const peer of env.state.peers.values()) assert.equal(peer.voiceSender.track, env.oldTrack);
  assert.equal(env.state.localStream.id, 'old');
  assert.deepEqual(env.released, ['new-0']);
  assert.deepEqual(env.installed, []);
});

test('outside voice nothing is built', async () => {
  const env = setup();
  env.state.localStream = null;
  assert.equal(await env.chain.rebuild(), 'idle');
  assert.deepEqual(env.built, []);
});
