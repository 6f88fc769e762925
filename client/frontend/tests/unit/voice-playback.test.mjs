import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createVoicePlayback } from '../../audio/playback.js';
import { flushMicrotasks, loadIndexPage } from './page-fixture.mjs';

function param(value = 0) {
  return { value, target: null, setTargetAtTime(v) { this.target = v; }, cancelScheduledValues() {} };
}

function setup({ contextState = 'running', output = '' } = {}) {
  const window = loadIndexPage();
  const env = { deafened: false, contexts: [], sinks: [] };
  class FakeContext {
    constructor() { this.state = contextState; this.currentTime = 0; this.destination = { kind: 'out' }; env.contexts.push(this); }
    async resume() {}
    async setSinkId(id) { env.sinks.push(['context', id]); }
    createMediaStreamSource() { return { connect() {}, disconnect() { this.off = true; } }; }
    createGain() { return { gain: param(1), context: this, connect() {}, disconnect() {} }; }
    createDynamicsCompressor() { return { threshold: param(), knee: param(), ratio: param(), attack: param(), release: param(), connect() {}, disconnect() {} }; }
  }
  const card = window.document.createElement('article');
  env.peer = { card, audio: null };
  env.playback = createVoicePlayback({
    doc: () => window.document, deafened: () => env.deafened, outputDevice: () => output,
    peers: () => [env.peer], AudioContext: FakeContext, logger: { warn: () => {} },
  });
  return env;
}

test('up to 100 % the element plays; above it the boosted gain carries the voice', async () => {
  const cases = [
    // volume, element volume, element muted, gain
    [0, 0, false, null],
    [0.8, 0.8, false, null],
    [1.5, 0, false, 1.5],
    [2, 0, false, 2],
  ];
  for (const [volume, elementVolume, muted, gain] of cases) {
    const env = setup();
    env.peer.voiceVolume = volume;
    await env.playback.attach(env.peer, { id: 'remote' });
    await flushMicrotasks();
    assert.deepEqual([env.peer.audio.volume, env.peer.audio.muted, env.peer.voiceGain?.gain.value ?? null], [elementVolume, muted, gain], `volume ${volume}`);
  }
});

test('moving the slider switches forms, and deafen silences both without losing the volume', async () => {
  const env = setup();
  await env.playback.attach(env.peer, { id: 'remote' });
  await env.playback.setVolume(env.peer, 1.5);
  const gain = env.peer.voiceGain;
  await env.playback.setVolume(env.peer, 1.8);
  assert.equal(gain.gain.target, 1.8, 'a running boost moves smoothly');
  env.deafened = true;
  env.playback.applyDeafen();
  assert.equal(gain.gain.target, 0);
  env.deafened = false;
  env.playback.applyDeafen();
  assert.equal(gain.gain.target, 1.8);
  await env.playback.setVolume(env.peer, 0.8);
  assert.equal(env.peer.voiceGain, null);
  assert.equal(env.peer.audio.volume, 0.8);
  env.deafened = true;
  env.playback.applyDeafen();
  assert.equal(env.peer.audio.muted, true);
});

test('a context that cannot run falls back to the element at normal loudness', async () => {
  const env = setup({ contextState: 'suspended' });
  env.peer.voiceVolume = 2;
  await env.playback.attach(env.peer, { id: 'remote' });
  assert.deepEqual([env.peer.voiceGain, env.peer.audio.volume], [null, 1]);
});

test('the chosen output reaches elements and the shared context', async () => {
  const env = setup({ output: 'speakers-2' });
  env.peer.voiceVolume = 1.5;
  await env.playback.attach(env.peer, { id: 'remote' });
  env.peer.audio.setSinkId = async (id) => env.sinks.push(['element', id]);
  await env.playback.applyOutput();
  assert.deepEqual(env.sinks.sort(), [['context', 'speakers-2'], ['context', 'speakers-2'], ['element', 'speakers-2']].sort());
});
