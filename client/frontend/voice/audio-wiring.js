// Starts the audio side of voice with the main module's bindings and provides its declared
// operations: playback with per-account loudness and the output device, speaking meters, and the
// microphone control of a call (voice/microphone-control.js).

import { state, ui, toast } from '../core/shared.js';
import { operations } from '../core/operations.js';
import { readStoredJson, saveSettings, setSetting, storage, STORAGE_KEYS } from '../core/settings-store.js';
import { microphoneRegistry, openVoiceStream } from '../audio/voice-microphone.js';
import { createVoicePlayback } from '../audio/playback.js';
import { startSpeakingMeter } from '../audio/speaking.js';
import { createVoiceVolumes } from '../audio/volumes.js';
import { chosenOutput } from './device-choice.js';
import { createMicrophoneControl } from './microphone-control.js';

const doc = () => globalThis.document;

/** Playback, saved loudness and meters: created before the peer mesh, which uses them. */
export function createVoiceAudioParts() {
  const playback = createVoicePlayback({
    doc,
    deafened: () => Boolean(state.deafened),
    outputDevice: () => chosenOutput(ui.outputDevice, globalThis.navigator?.mediaDevices),
    peers: () => state.peers.values(),
  });
  const volumes = createVoiceVolumes({ storage, key: STORAGE_KEYS.voiceVolumes });
  return { playback, volumes, startMeter: (card, stream) => startSpeakingMeter(card, stream) };
}

/**
 * @param {object} bindings
 * @param {ReturnType<typeof createVoiceAudioParts>} bindings.parts
 * @param {{ replaceLocalStream: Function }} bindings.session
 */
export function initVoiceAudio({ parts, session }) {
  const control = createMicrophoneControl({
    state, ui, toast, doc,
    openVoiceStream,
    sourceTrack: (stream) => microphoneRegistry.sourceTrack(stream),
    replaceLocalStream: (handle) => session.replaceLocalStream(handle),
    startMeter: parts.startMeter,
    playback: parts.playback,
    storedSettings: () => readStoredJson(STORAGE_KEYS.settings),
    setSetting,
    saveSettings,
    refreshDevices: operations.refreshDevices,
    renderVoiceSettings: operations.renderVoiceSettings,
    refreshIcons: () => operations.syncModernControls(state),
  });
  const { openVoiceStream: openWatchedStream, voiceSettings, ...provided } = control;
  return { openVoiceStream: openWatchedStream, voiceSettings, operations: provided };
}
