import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createSoundPlayer, soundAllowed, soundTones } from '../../alerts/sounds.js';

const settings = (over = {}) => ({
  notificationSoundSet: 'soft', notificationVolume: 0.65, deafened: false,
  notificationJoinEnabled: true, notificationLeaveEnabled: true, notificationLostEnabled: true, ...over,
});

test('which sounds play: switches, deafen and volume 0', () => {
  const cases = [
    ['join with its switch on', 'join', false, {}, true],
    ['join with its switch off', 'join', false, { notificationJoinEnabled: false }, false],
    ['join switched off but forced', 'join', true, { notificationJoinEnabled: false }, true],
    ['leave switched off', 'leave', false, { notificationLeaveEnabled: false }, false],
    ['lost switched off', 'session-lost', false, { notificationLostEnabled: false }, false],
    ['message unforced never plays', 'message', false, {}, false],
    ['message forced', 'message', true, {}, true],
    ['join while deafened', 'join', false, { deafened: true }, false],
    ['session-lost while deafened', 'session-lost', false, { deafened: true }, true],
    ['forced while deafened', 'leave', true, { deafened: true }, true],
    ['volume 0 silences a preview', 'join', true, { notificationVolume: 0 }, false],
    ['volume 0 silences session-lost', 'session-lost', false, { notificationVolume: 0 }, false],
  ];
  for (const [name, kind, force, over, expected] of cases) assert.equal(soundAllowed(kind, force, settings(over)), expected, name);
});

test('tones follow the set and kind; unknown sets play soft and unknown kinds the triangle lost tones', () => {
  const round = (tones) => tones.map((t) => [t.frequency, t.offset, t.duration, Number(t.level.toFixed(6)), t.wave]);
  assert.deepEqual(round(soundTones('minimal', 'message', 1)), [
    [659.25, 0, 0.13, Number((0.055 * 0.64).toFixed(6)), 'sine'],
    [783.99, 0.08, 0.15, Number((0.055 * 0.48).toFixed(6)), 'sine'],
  ]);
  assert.deepEqual(round(soundTones('loud', 'join', 0.5)).map((t) => t[0]), [392, 493.88, 587.33]);
  assert.deepEqual(round(soundTones('crystal', 'beep', 1)).map((t) => [t[0], t[4]]), [[392, 'triangle'], [311.13, 'triangle']]);
  assert.equal(soundTones('soft', 'join', 7)[0].level, 0.055 * 0.68, 'the volume is clamped to 1');
});

function fakeAudio() {
  const made = [];
  class FakeContext {
    constructor() { this.state = 'suspended'; this.currentTime = 10; this.destination = {}; this.resumed = 0; made.push(this); this.oscillators = []; }
    resume() { this.resumed += 1; this.state = 'running'; return Promise.resolve(); }
    createOscillator() {
      const osc = { frequency: { setValueAtTime: (v) => { osc.hz = v; } }, connect() {}, start: (t) => { osc.start = t; }, stop: (t) => { osc.stop = t; } };
      this.oscillators.push(osc);
      return osc;
    }
    createGain() {
      const ramps = [];
      return { ramps, gain: { setValueAtTime: (v, t) => ramps.push(['set', v, t]), exponentialRampToValueAtTime: (v, t) => ramps.push(['ramp', v, t]) }, connect() {} };
    }
  }
  return { made, FakeContext };
}

test('with the host the sound is asked of it; a failed call or no host synthesises in the page', async () => {
  const cases = [
    ['host plays it', true, null, 1, 0],
    ['host fails', true, new Error('Нет устройства вывода'), 1, 2],
    ['no host', false, null, 0, 2],
  ];
  for (const [name, hasHost, failure, hostCalls, oscillators] of cases) {
    const { made, FakeContext } = fakeAudio();
    const calls = [];
    const player = createSoundPlayer({
      state: settings({ notificationSoundSet: 'minimal', notificationVolume: 0.4 }),
      hasHost: () => hasHost,
      invokeHost: async (command, args) => { calls.push([command, args]); if (failure) throw failure; },
      audioContextClass: () => FakeContext,
      logger: { warn() {} },
    });
    assert.equal(await player.playNotificationSound('join'), true, name);
    assert.equal(calls.length, hostCalls, name);
    if (hostCalls) assert.deepEqual(calls[0], ['play_notification_sound', { kind: 'join', soundSet: 'minimal', volume: 0.4 }]);
    const oscs = made[0]?.oscillators || [];
    assert.equal(oscs.length, oscillators, name);
    if (oscillators) {
      assert.deepEqual(oscs.map((o) => [o.hz, o.start, Number(o.stop.toFixed(3))]), [[440, 10, 10.185], [554.37, 10.09, 10.295]]);
      assert.equal(made[0].resumed, 1, 'a suspended context is resumed');
    }
  }
});

test('a refused sound asks nobody; the first gesture creates the shared context once', async () => {
  const { made, FakeContext } = fakeAudio();
  const calls = [];
  const player = createSoundPlayer({
    state: settings({ notificationVolume: 0 }), hasHost: () => true,
    invokeHost: async (...args) => { calls.push(args); }, audioContextClass: () => FakeContext,
  });
  assert.equal(await player.playNotificationSound('join', true), false);
  assert.deepEqual(calls, []);

  const listeners = new Map();
  const win = {
    addEventListener: (type, fn) => listeners.set(type, fn),
    removeEventListener: (type) => listeners.delete(type),
  };
  player.unlockOnFirstGesture(win);
  listeners.get('pointerdown')();
  assert.equal(made.length, 1);
  assert.equal(listeners.size, 0, 'both listeners are gone after the first gesture');
});

test('a missing binding stops the start with its name', () => {
  const full = { state: settings({}), hasHost: () => false, invokeHost: async () => {} };
  for (const name of ['state', 'hasHost', 'invokeHost']) {
    const { [name]: _left, ...rest } = full;
    assert.throws(() => createSoundPlayer(rest), { name: 'TypeError', message: `Murmelo sounds needs ${name}` }, name);
  }
});
