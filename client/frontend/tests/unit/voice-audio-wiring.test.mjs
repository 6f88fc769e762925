import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { setupPage } from './session-fixture.mjs';
import { flushMicrotasks } from './page-fixture.mjs';
import { state, ui } from '../../core/shared.js';
import { operations, provideOperations } from '../../core/operations.js';
import { loadSettings, saveSettings } from '../../core/settings-store.js';
import { loadStoredPttKey } from '../../voice/ptt-key-model.js';
import { createVoiceAudioParts, initVoiceAudio } from '../../voice/audio-wiring.js';

// A microphone whose capture tracks can be ended (the device unplugged) and whose requests are seen.
function fakeMicrophones({ refuse = () => false } = {}) {
  const devices = { requests: [], tracks: [] };
  devices.getUserMedia = async (constraints) => {
    devices.requests.push(constraints.audio);
    if (refuse(constraints.audio)) throw Object.assign(new Error('gone'), { name: 'OverconstrainedError' });
    const listeners = [];
    const track = {
      id: `t${devices.tracks.length}`, enabled: true, stopped: false,
      stop() { this.stopped = true; },
      addEventListener: (name, fn) => { if (name === 'ended') listeners.push(fn); },
      getSettings: () => ({ noiseSuppression: constraints.audio.noiseSuppression }),
      end: () => listeners.forEach((fn) => fn()),
    };
    devices.tracks.push(track);
    return { getTracks: () => [track], getAudioTracks: () => [track] };
  };
  devices.enumerateDevices = async () => [];
  return devices;
}

let toasts;
let devices;
let session;

function start(options) {
  devices = fakeMicrophones(options);
  const win = document.defaultView;
  globalThis.addEventListener = win.addEventListener.bind(win);
  globalThis.MutationObserver = win.MutationObserver;
  Object.defineProperty(globalThis, 'navigator', { value: { mediaDevices: devices }, configurable: true });
  const parts = createVoiceAudioParts();
  session = {
    current: null,
    replaceLocalStream(handle) { this.current?.release(); this.current = handle; state.localStream = handle.stream; },
  };
  const audio = initVoiceAudio({ parts, session });
  provideOperations(audio.operations);
  audio.parts = parts;
  return audio;
}

async function joinVoice(audio, settings) {
  const handle = await audio.openVoiceStream(settings ?? audio.voiceSettings());
  session.current = handle;
  state.localStream = handle.stream;
  const sender = { track: handle.stream.getAudioTracks()[0], async replaceTrack(track) { this.track = track; } };
  state.peers.set('p1', { pc: { getSenders: () => [sender] }, voiceSender: sender });
  return sender;
}

beforeEach(() => {
  setupPage();
  toasts = [];
  const original = ui.toast;
  ui.toast = new Proxy(original, {
    set(target, key, value) { if (key === 'textContent') toasts.push(value); target[key] = value; return true; },
    get(target, key) { const v = target[key]; return typeof v === 'function' ? v.bind(target) : v; },
  });
});

test('a vanished input falls back to the default device and the call goes on', async () => {
  const audio = start();
  const option = document.createElement('option');
  option.value = 'usb-mic';
  ui.inputDevice.append(option);
  ui.inputDevice.value = 'usb-mic';
  const sender = await joinVoice(audio);
  assert.deepEqual(devices.requests[0].deviceId, { exact: 'usb-mic' });
  devices.tracks[0].end();
  for (let i = 0; i < 5; i += 1) await flushMicrotasks();
  assert.equal(devices.requests[1].deviceId, undefined, 'the default device is asked for');
  assert.equal(sender.track, devices.tracks[1], 'the peer gets the new track');
  assert.equal(devices.tracks[0].stopped, true);
  assert.ok(toasts.includes('Микрофон переключён'), JSON.stringify(toasts));
  // A later mode change keeps to the default device until another input is chosen.
  state.noiseSuppressionMode = 'off';
  saveSettings();
  await operations.applyVoiceSettings('noiseSuppressionMode');
  assert.equal(devices.requests[2].deviceId, undefined);
});

test('before the device lists are filled in this run, voice finds the saved input and output by their labels and asks once', async () => {
  const audio = start();
  devices.enumerateDevices = async () => [
    { kind: 'audioinput', deviceId: 'default', label: 'По умолчанию' },
    { kind: 'audioinput', deviceId: 'usb-2', label: 'USB' },
    { kind: 'audiooutput', deviceId: 'default', label: 'По умолчанию' },
    { kind: 'audiooutput', deviceId: 'phones-2', label: 'Наушники' },
  ];
  localStorage.setItem('murmeloSettings', JSON.stringify({
    inputDevice: 'usb-1', inputDeviceLabel: 'USB', outputDevice: 'phones-1', outputDeviceLabel: 'Наушники',
  }));
  loadSettings({ pttKeyFromStored: loadStoredPttKey });
  assert.equal(ui.inputDevice.options.length, 0, 'the lists are not filled');
  await joinVoice(audio);
  assert.deepEqual(devices.requests.map((request) => request.deviceId), [{ exact: 'usb-2' }], 'one capture, of the saved device');
  const sinks = [];
  await audio.parts.playback.applyOutputDevice({ setSinkId: async (id) => { sinks.push(id); } });
  assert.deepEqual(sinks, ['phones-2']);
});

test('a mode change that fails keeps the old chain and restores the previous mode everywhere', async () => {
  const audio = start({ refuse: (audioConstraints) => audioConstraints.noiseSuppression === false });
  state.noiseSuppressionMode = 'standard';
  const sender = await joinVoice(audio);
  // The settings window stores the choice, hands it over, and draws its controls again when asked.
  let redrawnWith = '';
  provideOperations({ renderVoiceSettings: () => { redrawnWith = state.noiseSuppressionMode; } });
  state.noiseSuppressionMode = 'off';
  saveSettings();
  await operations.applyVoiceSettings('noiseSuppressionMode');
  assert.equal(state.noiseSuppressionMode, 'standard');
  assert.equal(redrawnWith, 'standard');
  assert.equal(JSON.parse(localStorage.getItem('murmeloSettings')).noiseSuppressionMode, 'standard');
  assert.equal(sender.track, devices.tracks[0]);
  assert.equal(devices.tracks[0].stopped, false);
  assert.ok(toasts.includes('Не удалось изменить шумоподавление'), JSON.stringify(toasts));
});

test('a successful mode change names the mode; outside voice only the setting changes', async () => {
  const audio = start();
  state.noiseSuppressionMode = 'strong';
  saveSettings();
  await operations.applyVoiceSettings('noiseSuppressionMode');
  assert.deepEqual(devices.requests, [], 'no chain is built outside voice');
  state.noiseSuppressionMode = 'off';
  const sender = await joinVoice(audio);
  state.noiseSuppressionMode = 'standard';
  saveSettings();
  await operations.applyVoiceSettings('noiseSuppressionMode');
  assert.equal(sender.track, devices.tracks[1]);
  assert.ok(toasts.includes('Стандартное WebRTC-шумоподавление'), JSON.stringify(toasts));
  await operations.applyVoiceSettings('bogus');
  assert.equal(devices.requests.length, 2);
});

test('push-to-talk in the window: the key held turns the sent track on, modifiers must match, blur lets go', async () => {
  const audio = start();
  await joinVoice(audio);
  const track = devices.tracks[0];
  const win = document.defaultView;
  const key = (type, init = {}) => win.dispatchEvent(new win.KeyboardEvent(type, { code: 'F8', key: 'F8', cancelable: true, ...init }));
  operations.setPttEnabled(true);
  await flushMicrotasks();
  assert.equal(track.enabled, false, 'push-to-talk starts with the microphone off');
  assert.equal(ui.muteText.textContent, 'Управляет PTT');
  const steps = [
    ['keydown', {}, true],
    ['keyup', { shiftKey: true }, false],
    ['keydown', { shiftKey: true }, false],
    ['keydown', {}, true],
    ['blur', null, false],
  ];
  for (const [type, init, enabled] of steps) {
    if (init === null) win.dispatchEvent(new win.Event(type));
    else key(type, init);
    assert.equal(track.enabled, enabled, `${type} ${JSON.stringify(init)}`);
  }
  operations.setPttEnabled(false);
  assert.equal(track.enabled, true, 'leaving push-to-talk unmutes when not muted');
  operations.releaseGlobalPttShortcut();
});

test('a key choice in the settings window ends with the current key registered with the host: the new one, or the old one kept', async () => {
  const calls = [];
  const record = (verb) => async (shortcut) => { calls.push(`${verb} ${shortcut}`); };
  globalThis.murmeloHost = { invoke: async () => null, globalShortcut: { register: record('register'), unregister: record('unregister') } };
  try {
    start();
    operations.setPttEnabled(true);
    await flushMicrotasks();
    // the window writes and stores the chosen key, then hands the change on
    await operations.pausePttForKeyChoice();
    state.pttKey = 'F9';
    saveSettings();
    await operations.applyVoiceSettings('pttKey');
    // Escape, or the window closed: the key stays
    await operations.pausePttForKeyChoice();
    await operations.applyVoiceSettings('pttKey');
    assert.deepEqual(calls, ['register F8', 'unregister F8', 'register F9', 'unregister F9', 'register F9']);
    assert.equal(state.pttGlobalRegistered, true);
  } finally {
    await operations.releaseGlobalPttShortcut();
    delete globalThis.murmeloHost;
  }
});
