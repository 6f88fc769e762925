import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createMicrophoneControl } from '../../voice/microphone-control.js';
import { assertNamesMissing, withoutEach } from './voice-fixture.mjs';

test('the microphone control, started without a binding it needs or with one of the wrong kind, throws naming exactly that one', () => {
  const fn = () => {};
  const full = {
    state: {}, ui: {}, toast: fn, openVoiceStream: fn, sourceTrack: fn, replaceLocalStream: fn, startMeter: fn,
    playback: { applyDeafen: fn, applyOutput: fn }, storedSettings: fn, setSetting: fn, saveSettings: fn,
    refreshDevices: fn, renderVoiceSettings: fn, refreshIcons: fn,
  };
  const window = { addEventListener() {} };
  createMicrophoneControl({ ...full, window });
  const cases = withoutEach(full, { extra: [['playback', { ...full, playback: null }], ['storedSettings', { ...full, storedSettings: {} }]] });
  assertNamesMissing(assert, (bindings) => createMicrophoneControl({ ...bindings, window }), 'microphone control', cases);
});
