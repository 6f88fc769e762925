// The settings window's voice page on the real markup: the permission before the device lists, each
// change stored and handed on, hearing oneself following the settings, and choosing a talk key.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { loadIndexPage, flushMicrotasks } from './page-fixture.mjs';
import { buildUi, createInitialState } from '../../core/shared.js';
import { initVoiceSettings } from '../../settings/voice-page.js';
import { createPttKeyCapture } from '../../settings/push-to-talk-capture.js';

const DEVICES = [
  { kind: 'audioinput', deviceId: 'default', label: 'Встроенный' },
  { kind: 'audioinput', deviceId: 'usb', label: 'USB' },
  { kind: 'audiooutput', deviceId: 'default', label: 'Динамики' },
  { kind: 'audiooutput', deviceId: 'phones', label: 'Наушники' },
];

function setup({ permission = 'granted', localStream = null, compact = false, without = '' } = {}) {
  const window = loadIndexPage();
  const doc = window.document;
  const ui = buildUi(doc);
  const state = createInitialState({});
  state.localStream = localStream;
  const toasts = [];
  const applied = [];
  const captureStarts = [];
  const chains = [];
  const released = [];
  let saves = 0;
  const stopped = [];
  const mediaDevices = {
    captures: 0,
    async getUserMedia() {
      this.captures += 1;
      if (permission !== 'granted') throw Object.assign(new Error(permission), { name: permission });
      return { getTracks: () => [{ stop: () => stopped.push('track') }] };
    },
    enumerateDevices: async () => DEVICES,
  };
  const bindings = {
    state, ui, toast: (text) => toasts.push(text), saveSettings: () => { saves += 1; },
    setSetting: (name, value) => { state[name] = value; },
    applyVoiceSettings: (change) => applied.push(change), mediaDevices: () => mediaDevices,
    buildMonitorChain: async () => {
      const stream = { id: `chain${chains.length + 1}` };
      chains.push(stream);
      return stream;
    },
    releaseMonitorChain: (stream) => released.push(stream.id),
    isMonitorBlocked: () => false,
    isCompactBuild: () => compact,
    onKeyCaptureStart: () => captureStarts.push(state.pttKey),
    logger: { warn() {} },
  };
  delete bindings[without];
  const voice = initVoiceSettings(bindings);
  const change = (el, value) => {
    el.value = value;
    el.dispatchEvent(new window.Event('change'));
  };
  const key = (code, mods = {}) => {
    const event = new window.KeyboardEvent('keydown', { code, key: code, bubbles: true, cancelable: true, ...mods });
    doc.body.dispatchEvent(event);
    return event;
  };
  return {
    window, doc, ui, state, voice, mediaDevices, toasts, applied, captureStarts, chains, released, stopped, change, key,
    saves: () => saves,
  };
}

const optionsOf = (select) => [...select.options].map((o) => o.value);

describe('device lists', () => {
  const cases = [
    // name, setup, permission asks, tracks stopped, toasts after the refresh button
    ['with the permission the labels come and the refresh is reported', {}, 1, 1, ['Список устройств обновлён']],
    ['a refused permission says how to allow it', { permission: 'NotAllowedError' }, 1, 0, ['Разреши Murmelo доступ к микрофону в Windows']],
    ['another capture failure says so', { permission: 'NotReadableError' }, 1, 0, ['Не удалось получить доступ к микрофону']],
    ['a running voice stream is the permission already', { localStream: {} }, 0, 0, ['Список устройств обновлён']],
    ['the compact build asks for no permission itself', { compact: true }, 0, 0, ['Список устройств обновлён']],
  ];
  for (const [name, options, asks, stops, toasts] of cases) {
    test(name, async () => {
      const t = setup(options);
      t.ui.refreshDevicesBtn.click();
      assert.equal(t.ui.refreshDevicesBtn.disabled, true, 'one refresh at a time');
      for (let i = 0; i < 5; i += 1) await flushMicrotasks();
      assert.deepEqual([t.mediaDevices.captures, t.stopped.length, t.toasts], [asks, stops, toasts]);
      assert.deepEqual([optionsOf(t.ui.inputDevice), optionsOf(t.ui.outputDevice)], [['default', 'usb'], ['default', 'phones']]);
      assert.equal(t.ui.refreshDevicesBtn.disabled, false);
    });
  }

  test('a saved device is chosen once the lists fill; without asking, no permission is requested', async () => {
    const t = setup();
    t.ui.outputDevice.dataset.saved = 'phones';
    assert.equal(await t.voice.refreshDevices(false), true);
    assert.deepEqual([t.ui.outputDevice.value, t.mediaDevices.captures, t.toasts], ['phones', 0, []]);
  });
});

describe('each change is stored and handed to the voice code', () => {
  test('devices and mode: stored, applied, and a running monitor follows input and mode', async () => {
    const t = setup();
    await t.voice.refreshDevices(false);
    t.ui.micMonitorBtn.click();
    await flushMicrotasks();
    assert.equal(t.state.micMonitorEnabled, true);
    let routed = null;
    t.state.micMonitorAudio.setSinkId = async (id) => { routed = id; };

    t.change(t.ui.outputDevice, 'phones');
    await flushMicrotasks();
    t.change(t.ui.inputDevice, 'usb');
    await flushMicrotasks();
    t.change(t.ui.noiseSuppressionMode, 'strong');
    await flushMicrotasks();
    assert.deepEqual(t.applied, ['outputDevice', 'inputDevice', 'noiseSuppressionMode']);
    assert.equal(t.saves(), 3);
    assert.equal(routed, 'phones', 'the monitor moves to the new output');
    assert.deepEqual([t.chains.length, t.released], [3, ['chain1', 'chain2']], 'input and mode rebuilt the monitor');
    assert.equal(t.state.noiseSuppressionMode, 'strong');
    assert.equal(t.ui.noiseSuppressionHint.textContent, 'Сильнее режет вентилятор, фон комнаты и шум в паузах. Тихая речь может обрезаться.');
  });

  test('the mode select offers the four modes; an unknown value counts as the default', () => {
    const t = setup();
    assert.deepEqual([...t.ui.noiseSuppressionMode.options].map((o) => [o.value, o.textContent]), [
      ['off', 'Выкл.'], ['standard', 'Стандартное · WebRTC'], ['strong', 'Сильное · WebRTC + шумовой порог'],
      ['extreme', 'Максимальное · клавиатура + жёсткий фильтр'],
    ]);
    t.change(t.ui.noiseSuppressionMode, 'turbo');
    assert.deepEqual([t.state.noiseSuppressionMode, t.ui.noiseSuppressionMode.value], ['standard', 'standard']);
  });

  test('the monitor volume applies while dragging and is stored on release; closing the window stops the monitor', async () => {
    const t = setup();
    t.ui.micMonitorBtn.click();
    await flushMicrotasks();
    t.ui.micMonitorVolume.value = '30';
    t.ui.micMonitorVolume.dispatchEvent(new t.window.Event('input'));
    assert.deepEqual([t.state.micMonitorVolume, t.state.micMonitorAudio.volume, t.ui.micMonitorVolumeValue.textContent, t.saves()], [0.3, 0.3, '30%', 0]);
    t.ui.micMonitorVolume.dispatchEvent(new t.window.Event('change'));
    assert.equal(t.saves(), 1);
    const audio = t.state.micMonitorAudio;
    assert.equal(audio.isConnected, true);
    t.voice.closeVoiceSettings();
    assert.deepEqual([t.state.micMonitorEnabled, t.released, audio.isConnected], [false, ['chain1'], false]);
  });
});

describe('choosing a talk key', () => {
  test('the key is taken before any other listener, stored, announced and handed on', () => {
    const t = setup();
    const others = [];
    t.window.addEventListener('keydown', (e) => others.push(e.code), true);
    t.doc.addEventListener('keydown', (e) => others.push(e.code));
    t.ui.pttKeyBtn.click();
    t.ui.pttKeyBtn.click();
    assert.deepEqual(t.captureStarts, ['F8'], 'a click while choosing starts nothing');
    assert.equal(t.ui.pttKeyBtn.textContent, 'Нажми новую клавишу…');
    t.key('ShiftLeft', { shiftKey: true });
    t.key('CapsLock');
    assert.equal(t.state.pttCapture, true, 'a modifier alone waits, a key without a name is refused and the choice goes on');
    const chosen = t.key('F9', { shiftKey: true });
    assert.ok(chosen.defaultPrevented);
    assert.deepEqual(others, []);
    assert.deepEqual([t.state.pttKey, t.state.pttCapture, t.ui.pttKeyBtn.textContent], ['Shift+F9', false, 'Клавиша: Shift+F9']);
    assert.deepEqual([t.toasts, t.applied, t.saves()], [['Эту клавишу назначить не удалось', 'PTT назначен на Shift+F9'], ['pttKey'], 1]);
    t.key('KeyA');
    assert.deepEqual(others, ['KeyA', 'KeyA'], 'after the choice keys go their usual way');
  });

  const endings = [
    ['Escape keeps the old key', (t) => t.key('Escape')],
    ['closing the window keeps the old key', (t) => t.voice.closeVoiceSettings()],
  ];
  for (const [name, end] of endings) {
    test(name, () => {
      const t = setup();
      t.ui.pttKeyBtn.click();
      end(t);
      assert.deepEqual([t.state.pttKey, t.state.pttCapture, t.ui.pttKeyBtn.textContent, t.saves()], ['F8', false, 'Клавиша: F8', 0]);
      assert.deepEqual(t.applied, ['pttKey'], 'the voice code takes the old key up again');
      t.key('F9');
      assert.equal(t.state.pttKey, 'F8', 'no capture is left behind');
    });
  }
});

test('a missing binding stops the start with its name', () => {
  const required = [
    'state', 'ui', 'toast', 'saveSettings', 'applyVoiceSettings', 'mediaDevices', 'buildMonitorChain', 'releaseMonitorChain',
    'isMonitorBlocked', 'isCompactBuild', 'onKeyCaptureStart',
  ];
  for (const name of required) {
    assert.throws(() => setup({ without: name }), { name: 'TypeError', message: `Murmelo voice settings needs ${name}` }, name);
  }
});

test('the key capture needs each of its bindings', () => {
  const full = { state: createInitialState({}), ui: {}, toast: () => {}, onKey: () => {}, onCancel: () => {} };
  for (const name of Object.keys(full)) {
    const { [name]: _left, ...rest } = full;
    assert.throws(() => createPttKeyCapture(rest), { name: 'TypeError', message: `Murmelo key capture needs ${name}` }, name);
  }
});
