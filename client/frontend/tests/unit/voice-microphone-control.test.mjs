import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createMicrophoneControl } from '../../voice/microphone-control.js';

test('the microphone control, started without a binding it needs or with one of the wrong kind, throws naming exactly that one', () => {
  const fn = () => {};
  const full = {
    state: {}, ui: {}, toast: fn, openVoiceStream: fn, sourceTrack: fn, replaceLocalStream: fn, startMeter: fn,
    playback: { applyDeafen: fn, applyOutput: fn }, storedSettings: fn, setSetting: fn, saveSettings: fn,
    refreshDevices: fn, renderVoiceSettings: fn, refreshIcons: fn,
  };
  const window = { addEventListener() {} };
  createMicrophoneControl({ ...full, window });
  const cases = [
    ...Object.keys(full).map((name) => [name, { ...full, [name]: undefined }]),
    ['playback', { ...full, playback: null }],
    ['storedSettings', { ...full, storedSettings: {} }],
  ];
  for (const [name, bindings] of cases) {
    assert.throws(() => createMicrophoneControl({ ...bindings, window }), (error) => error instanceof TypeError && error.message === `Murmelo microphone control needs ${name}`, name);
  }
});
