import { test, describe, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { setupPage, recordOperations } from './session-fixture.mjs';
import { state, ui } from '../../core/shared.js';
import {
  STORAGE_KEYS, loadSettings, saveSettings, saveSessionToken, loadLegacyNickname, sanitizeNotificationRule,
} from '../../core/settings-store.js';
import { loadStoredPttKey } from '../../voice/ptt-key-model.js';
import { fillDeviceSelect } from '../../audio/microphone-devices.js';

function loadWith(record) {
  localStorage.setItem(STORAGE_KEYS.settings, typeof record === 'string' ? record : JSON.stringify(record));
  loadSettings({ pttKeyFromStored: loadStoredPttKey });
}

describe('loading settings', () => {
  beforeEach(() => setupPage());

  // field, stored value, loaded value
  const cases = [
    ['notificationVolume', 1.7, 1],
    ['notificationVolume', 'abc', 0.65],
    ['notificationVolume', -3, 0],
    ['notificationVolume', 0.3, 0.3],
    ['micMonitorVolume', null, 0.65],
    ['micMonitorVolume', 0.2, 0.2],
    ['screenPriority', 'Smoothness', 'sharpness'],
    ['screenPriority', 'smoothness', 'smoothness'],
    ['screenQuality', '1440p60', '1440p60'],
    ['screenQuality', '4k', '1080p30'],
    ['screenQuality', 'toString', '1080p30'],
    ['screenDebugEnabled', 'true', false],
    ['screenDebugEnabled', true, true],
    ['notificationJoinEnabled', 0, true],
    ['notificationJoinEnabled', 'false', true],
    ['notificationJoinEnabled', false, false],
    ['notificationLeaveEnabled', false, false],
    ['notificationLostEnabled', null, true],
    ['autoCheckUpdates', false, false],
    ['autoCheckUpdates', 'no', true],
    ['notificationSoundSet', 'crystal', 'crystal'],
    ['notificationSoundSet', 'loud', 'soft'],
    ['aiNoiseMode', 'rnnoise', 'rnnoise'],
    ['aiNoiseMode', 'magic', 'off'],
    ['pttKey', '  F9 ', 'F9'],
    ['pttKey', '', 'F8'],
    ['pttKey', 42, 'F8'],
    ['pttKey', 'Shift+CapsLock', 'F8'],
    ['pttKey', 'Control+Shift+K', 'Control+Shift+K'],
  ];
  for (const [field, stored, loaded] of cases) {
    test(`${field} stored as ${JSON.stringify(stored)} loads as ${JSON.stringify(loaded)}`, () => {
      loadWith({ [field]: stored });
      assert.deepEqual(state[field], loaded);
    });
  }

  test('the noise mode falls back to the older on/off field', () => {
    const cases = [
      [{ noiseSuppressionMode: 'extreme' }, 'extreme'],
      [{ noiseSuppressionMode: 'bogus', noiseSuppression: false }, 'off'],
      [{ noiseSuppression: false }, 'off'],
      [{ noiseSuppression: true }, 'standard'],
      [{}, 'standard'],
    ];
    for (const [record, expected] of cases) {
      loadWith(record);
      assert.equal(state.noiseSuppressionMode, expected, JSON.stringify(record));
    }
  });

  test('alert rules: a list loads as none; each rule is sanitised, inherit only under channel keys', () => {
    loadWith({ notificationRules: [{ mode: 'mute' }] });
    assert.equal(state.notificationRules.size, 0);

    loadWith({
      notificationRules: {
        '7:channel:42': { mode: 'inherit', desktop: false },
        '7:guild:3': { mode: 'inherit', sound: 'no' },
        '7:dm:9': { mode: 'mentions', desktop: 0 },
        '7:channel:43': { mode: 'weird' },
        '7:dm:10': 'mute',
        '7:dm:11': null,
      },
    });
    assert.deepEqual(Object.fromEntries(state.notificationRules), {
      '7:channel:42': { mode: 'inherit', desktop: false, sound: true },
      '7:guild:3': { mode: 'all', desktop: true, sound: true },
      '7:dm:9': { mode: 'mentions', desktop: true, sound: true },
      '7:channel:43': { mode: 'inherit', desktop: true, sound: true },
    });
  });

  test('stream volumes keep finite numbers clamped to 0..1 and drop the rest', () => {
    loadWith({ streamVolumes: { a: 0.5, b: 3, c: -1, d: '0.4', e: null } });
    assert.deepEqual(Object.fromEntries(state.streamVolumes), { a: 0.5, b: 1, c: 0 });
    loadWith({ streamVolumes: [1, 2] });
    assert.equal(state.streamVolumes.size, 0);
  });

  test('mode and legacy room are never restored; devices go onto the selectors as their saved choice', () => {
    const calls = recordOperations(['applyUiMode', 'setContentView']);
    state.contentView = 'text';
    loadWith({
      uiMode: 'guilds', room: 'lobby', inputDevice: 'mic-2', inputDeviceLabel: 'USB', outputDevice: 7, outputDeviceLabel: ['HDMI'],
    });
    assert.equal(state.uiMode, 'friends');
    assert.equal(state.room, 'main');
    assert.deepEqual([ui.inputDevice.dataset.saved, ui.inputDevice.dataset.savedLabel], ['mic-2', 'USB']);
    assert.deepEqual([ui.outputDevice.dataset.saved, ui.outputDevice.dataset.savedLabel], ['', '']);
    assert.deepEqual(calls, [['applyUiMode', 'friends', false], ['setContentView', 'text', false]]);
  });

  test('loaded values are reflected in the settings controls', () => {
    const calls = recordOperations(['renderNotificationSettings']);
    loadWith({
      autoCheckUpdates: false, noiseSuppressionMode: 'strong', aiNoiseMode: 'deepfilter', micMonitorVolume: 0.427,
      screenQuality: '720p30', screenPriority: 'smoothness', screenDebugEnabled: true,
    });
    assert.equal(ui.autoCheckUpdates.checked, false);
    assert.equal(ui.micMonitorVolume.value, '43');
    assert.equal(ui.micMonitorVolumeValue.textContent, '43%');
    assert.equal(ui.screenDebugEnabled.checked, true);
    for (const [name, value] of [['noiseSuppressionMode', 'strong'], ['aiNoiseMode', 'deepfilter'],
      ['screenQuality', '720p30'], ['screenPriority', 'smoothness']]) {
      if (ui[name].options.length) assert.equal(ui[name].value, value, name);
    }
    assert.deepEqual(calls, [['renderNotificationSettings']]);
  });

  test('a record that is not JSON leaves every setting at its initial value', () => {
    state.notificationVolume = 0.65;
    loadWith('{"notificationVolume": 0.1');
    assert.equal(state.notificationVolume, 0.65);
    assert.equal(state.pttKey, 'F8');
  });
});

describe('saving settings', () => {
  beforeEach(() => setupPage());

  test('the whole record is written, unknown stored fields are dropped, and a reload restores it', () => {
    localStorage.setItem(STORAGE_KEYS.settings, JSON.stringify({ legacyJunk: 1 }));
    state.notificationVolume = 0.3;
    state.notificationRules = new Map([['7:dm:9', { mode: 'mute', desktop: true, sound: false }]]);
    state.streamVolumes = new Map([['screen:abc', 0.4]]);
    state.screenPriority = 'smoothness';
    state.room = 'lobby';
    saveSettings();
    const stored = JSON.parse(localStorage.getItem(STORAGE_KEYS.settings));
    assert.deepEqual(Object.keys(stored).sort(), [
      'aiNoiseMode', 'autoCheckUpdates', 'inputDevice', 'inputDeviceLabel', 'micMonitorVolume', 'noiseSuppressionMode',
      'notificationJoinEnabled', 'notificationLeaveEnabled', 'notificationLostEnabled', 'notificationRules',
      'notificationSoundSet', 'notificationVolume', 'outputDevice', 'outputDeviceLabel', 'pttKey', 'room', 'screenDebugEnabled',
      'screenPriority', 'screenQuality', 'streamVolumes', 'uiMode',
    ]);
    assert.deepEqual(stored.notificationRules, { '7:dm:9': { mode: 'mute', desktop: true, sound: false } });
    assert.deepEqual(stored.streamVolumes, { 'screen:abc': 0.4 });
    assert.equal(stored.room, 'lobby');

    setupPage();
    localStorage.setItem(STORAGE_KEYS.settings, JSON.stringify(stored));
    loadSettings({ pttKeyFromStored: loadStoredPttKey });
    assert.equal(state.notificationVolume, 0.3);
    assert.equal(state.screenPriority, 'smoothness');
    assert.deepEqual(state.notificationRules.get('7:dm:9'), { mode: 'mute', desktop: true, sound: false });
    assert.equal(state.room, 'main');
  });

  test('a device list that is not filled yet keeps the saved device instead of wiping it; a filled one gives its choice and label', () => {
    const storedInput = () => {
      const record = JSON.parse(localStorage.getItem(STORAGE_KEYS.settings));
      return [record.inputDevice, record.inputDeviceLabel];
    };
    ui.inputDevice.replaceChildren();
    ui.inputDevice.dataset.saved = 'mic-2';
    ui.inputDevice.dataset.savedLabel = 'USB';
    saveSettings();
    assert.deepEqual(storedInput(), ['mic-2', 'USB']);

    fillDeviceSelect(ui.inputDevice, [
      { kind: 'audioinput', deviceId: 'default', label: 'По умолчанию' },
      { kind: 'audioinput', deviceId: 'mic-3', label: 'USB' },
      { kind: 'audioinput', deviceId: 'mic-4', label: '' },
    ], 'audioinput');
    saveSettings();
    assert.deepEqual(storedInput(), ['mic-3', 'USB'], 'the same device under its new id');
    ui.inputDevice.value = 'mic-4';
    saveSettings();
    assert.deepEqual(storedInput(), ['mic-4', ''], 'a device without a name keeps no numbered stand-in');
  });
});

describe('token and legacy nickname', () => {
  beforeEach(() => setupPage());

  test('a token is stored; an empty one removes the key', () => {
    saveSessionToken('abc');
    assert.equal(state.sessionToken, 'abc');
    assert.equal(localStorage.getItem(STORAGE_KEYS.sessionToken), 'abc');
    saveSessionToken('');
    assert.equal(state.sessionToken, '');
    assert.equal(localStorage.getItem(STORAGE_KEYS.sessionToken), null);
  });

  test('the legacy nickname is trimmed and cut to 32, empty when missing or unreadable', () => {
    const cases = [
      [null, ''],
      ['{broken', ''],
      ['[]', ''],
      [JSON.stringify({ name: 5 }), ''],
      [JSON.stringify({ name: '  Аня  ' }), 'Аня'],
      [JSON.stringify({ name: ` ${'я'.repeat(40)}` }), 'я'.repeat(32)],
    ];
    for (const [stored, expected] of cases) {
      if (stored === null) localStorage.removeItem(STORAGE_KEYS.legacyProfile);
      else localStorage.setItem(STORAGE_KEYS.legacyProfile, stored);
      assert.equal(loadLegacyNickname(), expected, String(stored));
    }
  });

  test('the rule sanitiser alone', () => {
    assert.equal(sanitizeNotificationRule(null), null);
    assert.equal(sanitizeNotificationRule([]), null);
    assert.deepEqual(sanitizeNotificationRule({ mode: 'inherit' }, false), { mode: 'all', desktop: true, sound: true });
  });
});
