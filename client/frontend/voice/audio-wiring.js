// The audio side of voice with the main module's bindings: the microphone chain and its rebuilds,
// device lists, playback with per-account loudness and the output device, speaking marks, mute,
// deafen and push-to-talk. The settings window owns the voice controls (device lists, mode, hearing
// oneself, the key choice): it stores a voice setting and then calls `applyVoiceSettings(change)`;
// everything that follows from it in a call happens here.

import { state, ui, toast } from '../core/shared.js';
import { operations } from '../core/operations.js';
import { readStoredJson, restoreDeviceChoice, saveSettings, setSetting, storage, STORAGE_KEYS } from '../core/settings-store.js';
import { noiseSuppressionModeName } from '../audio/microphone-chain.js';
import { currentDeviceId, selectedDevice } from '../audio/microphone-devices.js';
import { noiseSuppressionReport } from '../audio/noise-suppression-texts.js';
import { createPushToTalk } from './push-to-talk.js';
import { createVoiceChainSwitch } from '../audio/chain-switch.js';
import { createVoiceControls } from './controls.js';
import { microphoneRegistry, openVoiceStream } from '../audio/voice-microphone.js';
import { createVoicePlayback } from '../audio/playback.js';
import { startSpeakingMeter } from '../audio/speaking.js';
import { createVoiceVolumes } from '../audio/volumes.js';

const TEXT = Object.freeze({
  micSwitched: 'Микрофон переключён',
  micSwitchFailed: 'Не удалось переключить микрофон',
  modeFailed: 'Не удалось изменить шумоподавление',
});
export const VOICE_SETTING_CHANGES = Object.freeze(['inputDevice', 'outputDevice', 'noiseSuppressionMode', 'pttKey']);

const doc = () => globalThis.document;

function storedVoiceRecord() {
  const record = readStoredJson(STORAGE_KEYS.settings);
  return record !== null && typeof record === 'object' && !Array.isArray(record) ? record : {};
}

// The system's default device needs no id; any other choice keeps its label to be found again by.
function chosenDevice(select) {
  const choice = selectedDevice(select);
  return choice.id === 'default' ? { id: '', label: '' } : choice;
}

// A filled list holds an id of this run already; before that, the saved choice is looked up among the
// devices. Playback routes often (every volume change), so a filled list is not asked again.
function chosenOutput() {
  const choice = chosenDevice(ui.outputDevice);
  if (!choice.id || ui.outputDevice?.options.length) return choice.id;
  return currentDeviceId(globalThis.navigator?.mediaDevices, 'audiooutput', choice);
}

/** Playback, saved loudness and meters: created before the peer mesh, which uses them. */
export function createVoiceAudioParts() {
  const playback = createVoicePlayback({
    doc,
    deafened: () => Boolean(state.deafened),
    outputDevice: chosenOutput,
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
  const { playback } = parts;
  // The input that vanished mid-call: the chain runs on the default device until another is chosen.
  let vanishedInput = '';
  // The mode each chain was built with: a failed change goes back to the one in use.
  const chainModes = new WeakMap();

  function voiceSettings() {
    const device = chosenDevice(ui.inputDevice);
    const vanished = device.id === vanishedInput;
    return {
      noiseSuppressionMode: state.noiseSuppressionMode,
      inputDeviceId: vanished ? '' : device.id,
      inputDeviceLabel: vanished ? '' : device.label,
    };
  }

  async function openWatchedStream(settings) {
    const handle = await openVoiceStream(settings);
    chainModes.set(handle.stream, noiseSuppressionModeName(settings.noiseSuppressionMode));
    const source = microphoneRegistry.sourceTrack(handle.stream);
    source?.addEventListener?.('ended', () => { void inputVanished(handle.stream, settings.inputDeviceId); });
    return handle;
  }

  function restartOwnMeter(stream) {
    state.localMeterStop?.();
    state.localMeterStop = null;
    const card = state.selfId == null ? null : doc()?.getElementById(`peer-${state.selfId}`);
    if (card) state.localMeterStop = parts.startMeter(card, stream);
  }

  const chain = createVoiceChainSwitch({
    state,
    openStream: (overrides) => openWatchedStream({ ...voiceSettings(), ...overrides }),
    replaceLocalStream: (handle) => session.replaceLocalStream(handle),
    afterInstall: (stream) => {
      restartOwnMeter(stream);
      operations.updateMicState();
    },
  });

  async function rebuildWith(successText, failureText, overrides) {
    try {
      const outcome = await chain.rebuild(overrides);
      if (outcome === 'installed' && successText) toast(typeof successText === 'function' ? successText() : successText);
      return outcome;
    } catch (error) {
      console.warn('Murmelo microphone rebuild failed:', error);
      toast(failureText);
      return 'failed';
    }
  }

  async function inputVanished(stream, deviceId) {
    if (stream !== state.localStream) return;
    vanishedInput = deviceId || '';
    await rebuildWith(TEXT.micSwitched, TEXT.micSwitchFailed, { inputDeviceId: '' });
    void operations.refreshDevices(false);
  }

  async function changeNoiseSuppression(modeName) {
    const previous = chainModes.get(state.localStream) ?? state.noiseSuppressionMode;
    setSetting('noiseSuppressionMode', noiseSuppressionModeName(modeName));
    const outcome = await rebuildWith(
      () => noiseSuppressionReport(state.noiseSuppressionMode, microphoneRegistry.sourceTrack(state.localStream)?.getSettings?.() ?? null),
      TEXT.modeFailed,
    );
    if (outcome !== 'failed') return;
    setSetting('noiseSuppressionMode', previous);
    saveSettings();
    operations.renderVoiceSettings();
  }

  // ---- push-to-talk, mute, deafen -----------------------------------------------------------------

  let controls = null;
  const ptt = createPushToTalk({
    state, toast,
    onTalkChange: () => controls.updateMicState(),
    onModeChange: () => controls.updatePttState(),
  });
  controls = createVoiceControls({
    state, ui,
    applyDeafen: () => playback.applyDeafen(),
    setPttEnabled: (enabled) => ptt.setEnabled(enabled),
    refreshIcons: () => operations.syncModernControls(state),
  });

  /** After the settings window stored one voice setting: follow it. */
  async function applyVoiceSettings(change) {
    if (!VOICE_SETTING_CHANGES.includes(change)) return;
    const record = storedVoiceRecord();
    if (change === 'inputDevice') {
      vanishedInput = '';
      restoreDeviceChoice(ui.inputDevice, record.inputDevice, record.inputDeviceLabel);
      await rebuildWith(TEXT.micSwitched, TEXT.micSwitchFailed);
    } else if (change === 'noiseSuppressionMode') {
      await changeNoiseSuppression(record.noiseSuppressionMode);
    } else if (change === 'outputDevice') {
      restoreDeviceChoice(ui.outputDevice, record.outputDevice, record.outputDeviceLabel);
      await playback.applyOutput([state.micMonitorAudio]);
    } else {
      // The window stored the key it chose into the state, or kept the old one; either way a choice
      // has ended, and the key rested while it ran.
      await ptt.syncShortcut();
    }
  }

  globalThis.addEventListener?.('keydown', (event) => ptt.handleKeyDown(event), true);
  globalThis.addEventListener?.('keyup', (event) => ptt.handleKeyUp(event), true);
  globalThis.addEventListener?.('blur', () => ptt.handleBlur());

  return {
    openVoiceStream: openWatchedStream,
    voiceSettings,
    operations: {
      applyVoiceSettings,
      updateMicState: controls.updateMicState,
      updateDeafenState: controls.updateDeafenState,
      updatePttState: controls.updatePttState,
      setPttEnabled: (enabled) => ptt.setEnabled(enabled),
      releaseGlobalPttShortcut: () => ptt.unregisterGlobal(),
      pausePttForKeyChoice: () => ptt.pauseForKeyChoice(),
    },
  };
}
