import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { createMicMonitor } from '../../audio/microphone-monitor.js';
import { assertNamesMissing, withoutEach } from './voice-fixture.mjs';

function fakeDoc() {
  const doc = { appended: [] };
  doc.createElement = (tag) => {
    const el = {
      tag, paused: false, removed: false,
      play: async () => {}, pause() { this.paused = true; }, remove() { this.removed = true; doc.appended = doc.appended.filter((e) => e !== el); },
    };
    return el;
  };
  doc.body = { append: (el) => doc.appended.push(el) };
  return doc;
}

// Chains are built when the test says so: each build waits for its own resolve or reject.
function setup({ blocked = false, capture = true } = {}) {
  const state = { micMonitorEnabled: false, micMonitorVolume: 0.65, micMonitorAudio: null, micMonitorStream: null };
  const ui = {
    micMonitorBtn: { disabled: false, classes: new Set() }, micMonitorText: {}, micMonitorVolume: {}, micMonitorVolumeValue: {}, micMonitorHint: {},
  };
  ui.micMonitorBtn.classList = { toggle: (name, on) => (on ? ui.micMonitorBtn.classes.add(name) : ui.micMonitorBtn.classes.delete(name)) };
  const builds = [];
  const released = [];
  const routed = [];
  const toasts = [];
  const doc = fakeDoc();
  const monitor = createMicMonitor({
    state, ui, doc, toast: (text, ms) => toasts.push(ms ? [text, ms] : text),
    buildChain: () => new Promise((resolve, reject) => builds.push({ resolve, reject, stream: { id: `chain${builds.length + 1}` } })),
    releaseChain: (stream) => released.push(stream.id), applyOutputDevice: (el) => routed.push(el),
    isBlocked: () => blocked, canCapture: () => capture, logger: { warn() {} },
    storeVolume: (value) => { state.micMonitorVolume = value; },
  });
  const finish = async (index) => {
    builds[index].resolve(builds[index].stream);
    await new Promise((r) => setImmediate(r));
  };
  return { state, ui, monitor, builds, released, routed, toasts, doc, finish };
}

describe('hearing oneself', () => {
  test('starts a separate chain on a hidden element at the monitor volume and output, and stops it whole', async () => {
    const s = setup();
    const starting = s.monitor.start();
    assert.equal(s.ui.micMonitorBtn.disabled, true);
    await s.finish(0);
    await starting;
    const [audio] = s.doc.appended;
    assert.deepEqual([audio.tag, audio.hidden, audio.autoplay, audio.volume, audio.srcObject.id], ['audio', true, true, 0.65, 'chain1']);
    assert.deepEqual(s.routed, [audio]);
    assert.deepEqual(s.toasts, ['Прослушивание микрофона включено']);
    assert.deepEqual([s.state.micMonitorEnabled, s.ui.micMonitorBtn.disabled, s.ui.micMonitorBtn.classes.has('active')], [true, false, true]);
    assert.equal(s.ui.micMonitorText.textContent, 'Остановить прослушивание');
    s.monitor.start();
    assert.equal(s.builds.length, 1, 'a running monitor is not started twice');
    s.monitor.stop();
    assert.deepEqual([audio.paused, audio.removed, audio.srcObject, s.released], [true, true, null, ['chain1']]);
    assert.deepEqual([s.state.micMonitorEnabled, s.ui.micMonitorText.textContent], [false, 'Прослушивать себя']);
  });

  test('blocked during a share with sound, or without capture, nothing is built', async () => {
    const blocked = setup({ blocked: true });
    await blocked.monitor.start();
    assert.deepEqual(blocked.toasts, ['Прослушивание себя недоступно во время трансляции с системным звуком: иначе микрофон попадёт обратно в стрим']);
    assert.deepEqual([blocked.ui.micMonitorText.textContent, blocked.ui.micMonitorBtn.disabled], ['Недоступно во время стрима со звуком', true]);
    const noCapture = setup({ capture: false });
    await noCapture.monitor.start();
    assert.deepEqual(noCapture.toasts, ['Этот WebView2 не поддерживает захват микрофона']);
    assert.equal(blocked.builds.length + noCapture.builds.length, 0);
  });

  const failures = [
    [Object.assign(new Error('Permission denied'), { name: 'NotAllowedError' }), ['Разреши Murmelo доступ к микрофону', 7000]],
    [new Error('Requested device not found'), ['Не удалось запустить прослушивание: Requested device not found', 7000]],
  ];
  for (const [error, expected] of failures) {
    test(`a failed start (${error.name}) says why and leaves the button usable`, async () => {
      const s = setup();
      const starting = s.monitor.start();
      s.builds[0].reject(error);
      await starting;
      assert.deepEqual(s.toasts, [expected]);
      assert.deepEqual([s.state.micMonitorEnabled, s.ui.micMonitorBtn.disabled, s.doc.appended.length], [false, false, 0]);
    });
  }

  test('a stop during the build wins: the finished chain is released and nothing plays', async () => {
    const s = setup();
    const starting = s.monitor.start();
    assert.equal(s.monitor.isRunning(), true);
    s.monitor.stop();
    await s.finish(0);
    await starting;
    assert.deepEqual([s.doc.appended.length, s.released, s.state.micMonitorEnabled, s.toasts], [0, ['chain1'], false, []]);
  });

  test('two quick restarts leave exactly one monitor', async () => {
    const s = setup();
    const starts = [s.monitor.start(), s.monitor.restartIfNeeded(), s.monitor.restartIfNeeded()];
    assert.equal(s.builds.length, 3);
    for (const index of [0, 1, 2]) await s.finish(index);
    await Promise.all(starts);
    assert.deepEqual(s.doc.appended.map((el) => el.srcObject.id), ['chain3']);
    assert.deepEqual(s.released, ['chain1', 'chain2']);
    assert.equal(s.state.micMonitorStream.id, 'chain3');
  });

  test('the volume slider sets the running element at once, within 0..100 %', async () => {
    const s = setup();
    const starting = s.monitor.start();
    await s.finish(0);
    await starting;
    for (const [raw, volume, shown] of [[30, 0.3, '30%'], [150, 1, '100%'], [-5, 0, '0%'], ['x', 0, '0%']]) {
      s.monitor.setVolume(raw);
      assert.deepEqual([s.state.micMonitorVolume, s.doc.appended[0].volume, s.ui.micMonitorVolumeValue.textContent], [volume, volume, shown], String(raw));
    }
  });
});

test('the monitor, made without a binding it needs or with one of the wrong kind, throws naming exactly that one', () => {
  const full = {
    state: {}, ui: {}, toast() {}, buildChain: async () => ({}), releaseChain() {}, applyOutputDevice() {},
    isBlocked: () => false, canCapture: () => true, storeVolume() {},
  };
  const cases = withoutEach(full, { extra: [['ui', { ...full, ui: null }], ['storeVolume', { ...full, storeVolume: 0.5 }]] });
  assertNamesMissing(assert, createMicMonitor, 'microphone monitor', cases);
});
