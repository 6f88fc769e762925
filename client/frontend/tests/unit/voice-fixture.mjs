// Stand-ins for the browser's WebRTC edge (peer connection, streams) and a hand-driven clock, for
// tests of the voice modules on a jsdom page.

import { createVoicePlayback } from '../../audio/playback.js';

/** A promise with its resolver, for holding an asynchronous step until the test lets it go. */
export function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => { resolve = res; reject = rej; });
  return { promise, resolve, reject };
}

/** setTimeout/clearTimeout driven by `advance(ms)`. */
export function fakeClock() {
  let now = 0;
  let nextId = 1;
  const timers = new Map();
  return {
    setTimeout(fn, ms) {
      const id = nextId;
      nextId += 1;
      timers.set(id, { at: now + Math.max(0, Number(ms) || 0), fn });
      return id;
    },
    clearTimeout(id) { timers.delete(id); },
    pending() { return timers.size; },
    advance(ms) {
      const until = now + ms;
      for (;;) {
        const due = [...timers.entries()].filter(([, t]) => t.at <= until).sort((a, b) => a[1].at - b[1].at)[0];
        if (!due) break;
        timers.delete(due[0]);
        now = due[1].at;
        due[1].fn();
      }
      now = until;
    },
  };
}

export function fakeTrack(kind = 'audio') {
  return { kind, stopped: false, stop() { this.stopped = true; } };
}

export function fakeStream(tracks = [fakeTrack()], id = 'local') {
  return {
    id,
    getTracks: () => tracks,
    getAudioTracks: () => tracks.filter((t) => t.kind === 'audio'),
    getVideoTracks: () => tracks.filter((t) => t.kind === 'video'),
  };
}

/**
 * A peer connection that follows the signalling states. `FakePeerConnection.hold[step]`, when set to a
 * deferred, makes the next call of that step wait for it.
 */
export class FakePeerConnection {
  static all = [];
  static hold = {};

  constructor(config) {
    this.config = config;
    this.signalingState = 'stable';
    this.connectionState = 'new';
    this.remoteDescription = null;
    this.localDescription = null;
    this.added = [];
    this.tracks = [];
    this.closed = false;
    this.onicecandidate = null;
    this.onconnectionstatechange = null;
    this.ontrack = null;
    FakePeerConnection.all.push(this);
  }

  static reset() {
    FakePeerConnection.all = [];
    FakePeerConnection.hold = {};
  }

  async held(step) {
    const gate = FakePeerConnection.hold[step];
    if (gate) {
      delete FakePeerConnection.hold[step];
      await gate.promise;
    }
    if (this.closed) throw Object.assign(new Error('closed'), { name: 'InvalidStateError' });
  }

  addTrack(track, stream) {
    this.tracks.push({ track, stream });
    return { track };
  }

  async createOffer() {
    await this.held('createOffer');
    return { type: 'offer', sdp: `offer-${FakePeerConnection.all.indexOf(this)}` };
  }

  async createAnswer() {
    await this.held('createAnswer');
    return { type: 'answer', sdp: `answer-${FakePeerConnection.all.indexOf(this)}` };
  }

  async setLocalDescription(description) {
    await this.held('setLocalDescription');
    if (description.type === 'rollback') {
      if (this.signalingState !== 'have-local-offer') throw new Error('nothing to roll back');
      this.signalingState = 'stable';
      this.localDescription = null;
      return;
    }
    this.localDescription = description;
    this.signalingState = description.type === 'offer' ? 'have-local-offer' : 'stable';
  }

  async setRemoteDescription(description) {
    await this.held('setRemoteDescription');
    if (description.type === 'answer' && this.signalingState !== 'have-local-offer') throw new Error('wrong state for an answer');
    if (description.type === 'offer' && this.signalingState !== 'stable') throw new Error('wrong state for an offer');
    this.remoteDescription = description;
    this.signalingState = description.type === 'offer' ? 'have-remote-offer' : 'stable';
  }

  async addIceCandidate(candidate) {
    if (candidate.candidate === 'bad') throw new Error('refused candidate');
    this.added.push(candidate.candidate);
  }

  setConnectionState(value) {
    this.connectionState = value;
    this.onconnectionstatechange?.();
  }

  close() {
    this.closed = true;
    this.signalingState = 'closed';
  }
}

/** Lets every queued promise callback run. */
export async function settle(rounds = 5) {
  for (let i = 0; i < rounds; i += 1) await new Promise((resolve) => setImmediate(resolve));
}

/**
 * Every binding the peer mesh needs, with real playback on `doc` and quiet stand-ins for the rest;
 * `overrides` replace single ones (`hooks` merges).
 */
export function meshBindings({ state, ui, doc = () => globalThis.document, hooks = {}, ...overrides }) {
  return {
    state, ui, send() {}, toast() {}, playSound() {}, renderAvatar() {}, openProfile() {},
    ownName: () => '', ownActivity: () => '',
    playback: createVoicePlayback({ doc, deafened: () => false, outputDevice: () => '', peers: () => state.peers.values() }),
    volumes: { load: () => null, save() {} },
    iceServers: async () => state.iceServers || [],
    hooks: { startMeter: () => null, renderScreenCount() {}, ...hooks },
    ...overrides,
  };
}

/**
 * Cases for a binding check: `full` with each binding in turn left out (those in `optional` are not
 * checked), and each of its `hooks` when it has them; `extra` adds [name, bindings] cases.
 */
export function withoutEach(full, { optional = [], extra = [] } = {}) {
  const skip = new Set(optional);
  return [
    ...Object.keys(full).filter((name) => !skip.has(name)).map((name) => [name, { ...full, [name]: undefined }]),
    ...Object.keys(full.hooks || {}).map((name) => [name, { ...full, hooks: { ...full.hooks, [name]: undefined } }]),
    ...extra,
  ];
}

/** Asserts that `start(bindings)` throws a TypeError naming exactly the binding each case lacks. */
export function assertNamesMissing(assert, start, moduleName, cases) {
  for (const [name, bindings] of cases) {
    assert.throws(() => start(bindings), (error) => error instanceof TypeError && error.message === `Murmelo ${moduleName} needs ${name}`, name);
  }
}
