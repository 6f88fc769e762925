// The microphone of a call as the user steers it: the chain rebuilt for another input or noise mode,
// a vanished input replaced by the default one, and mute, deafen and push-to-talk. The settings window
// stores a voice setting and then hands the change over (`applyVoiceSettings(change)`); everything
// that follows from it in a call happens here.

import { noiseSuppressionModeName } from '../audio/microphone-chain.js';
import { noiseSuppressionReport } from '../audio/noise-suppression-texts.js';
import { createVoiceChainSwitch } from '../audio/chain-switch.js';
import { restoreDeviceChoice } from '../core/settings-store.js';
import { requireBindings } from '../utils/bindings.js';
import { createPushToTalk } from './push-to-talk.js';
import { createVoiceControls } from './controls.js';
import { chosenDevice } from './device-choice.js';

const TEXT = Object.freeze({
  micSwitched: 'Микрофон переключён',
  micSwitchFailed: 'Не удалось переключить микрофон',
  modeFailed: 'Не удалось изменить шумоподавление',
});
export const VOICE_SETTING_CHANGES = Object.freeze(['inputDevice', 'outputDevice', 'noiseSuppressionMode', 'pttKey']);

// What `createMicrophoneControl` needs, by kind; `doc` and `window` default to the page's.
const NEEDS = Object.freeze({
  state: 'object',
  ui: 'object',
  toast: 'function',
  // a complete microphone chain for the settings: { stream, release }
  openVoiceStream: 'function',
  // the capture track under a chain's stream
  sourceTrack: 'function',
  // the session's: makes a chain the voice stream and releases the one it replaces
  replaceLocalStream: 'function',
  startMeter: 'function',
  // audio/playback.js
  playback: 'object',
  // the stored settings record, as read
  storedSettings: 'function',
  setSetting: 'function',
  saveSettings: 'function',
  refreshDevices: 'function',
  renderVoiceSettings: 'function',
  // the layout's control icons
  refreshIcons: 'function',
});

function storedVoiceRecord(control) {
  const record = control.storedSettings();
  return record !== null && typeof record === 'object' && !Array.isArray(record) ? record : {};
}

// `control` is the record of one microphone control: its bindings, and what it noted of the chains.
function voiceSettings(control) {
  const device = chosenDevice(control.ui.inputDevice);
  const vanished = device.id === control.vanishedInput;
  return {
    noiseSuppressionMode: control.state.noiseSuppressionMode,
    inputDeviceId: vanished ? '' : device.id,
    inputDeviceLabel: vanished ? '' : device.label,
  };
}

async function openWatchedStream(control, settings) {
  const handle = await control.openVoiceStream(settings);
  control.chainModes.set(handle.stream, noiseSuppressionModeName(settings.noiseSuppressionMode));
  const source = control.sourceTrack(handle.stream);
  source?.addEventListener?.('ended', () => { void inputVanished(control, handle.stream, settings.inputDeviceId); });
  return handle;
}

function restartOwnMeter(control, stream) {
  const { state } = control;
  state.localMeterStop?.();
  state.localMeterStop = null;
  const card = state.selfId == null ? null : control.doc()?.getElementById(`peer-${state.selfId}`);
  if (card) state.localMeterStop = control.startMeter(card, stream);
}

async function rebuildWith(control, successText, failureText, overrides) {
  try {
    const outcome = await control.chain.rebuild(overrides);
    if (outcome === 'installed' && successText) control.toast(typeof successText === 'function' ? successText() : successText);
    return outcome;
  } catch (error) {
    console.warn('Murmelo microphone rebuild failed:', error);
    control.toast(failureText);
    return 'failed';
  }
}

// The input that vanished mid-call: the chain runs on the default device until another is chosen.
async function inputVanished(control, stream, deviceId) {
  if (stream !== control.state.localStream) return;
  control.vanishedInput = deviceId || '';
  await rebuildWith(control, TEXT.micSwitched, TEXT.micSwitchFailed, { inputDeviceId: '' });
  void control.refreshDevices(false);
}

function modeReport(control) {
  const { state } = control;
  return noiseSuppressionReport(state.noiseSuppressionMode, control.sourceTrack(state.localStream)?.getSettings?.() ?? null);
}

// A failed change goes back to the mode the chain in use was built with.
async function changeNoiseSuppression(control, modeName) {
  const { state } = control;
  const previous = control.chainModes.get(state.localStream) ?? state.noiseSuppressionMode;
  control.setSetting('noiseSuppressionMode', noiseSuppressionModeName(modeName));
  const outcome = await rebuildWith(control, () => modeReport(control), TEXT.modeFailed);
  if (outcome !== 'failed') return;
  control.setSetting('noiseSuppressionMode', previous);
  control.saveSettings();
  control.renderVoiceSettings();
}

/** After the settings window stored one voice setting: follow it. */
async function applyVoiceSettings(control, change) {
  if (!VOICE_SETTING_CHANGES.includes(change)) return;
  const { ui, state } = control;
  const record = storedVoiceRecord(control);
  if (change === 'inputDevice') {
    control.vanishedInput = '';
    restoreDeviceChoice(ui.inputDevice, record.inputDevice, record.inputDeviceLabel);
    await rebuildWith(control, TEXT.micSwitched, TEXT.micSwitchFailed);
  } else if (change === 'noiseSuppressionMode') {
    await changeNoiseSuppression(control, record.noiseSuppressionMode);
  } else if (change === 'outputDevice') {
    restoreDeviceChoice(ui.outputDevice, record.outputDevice, record.outputDeviceLabel);
    await control.playback.applyOutput([state.micMonitorAudio]);
  } else {
    // The window stored the key it chose into the state, or kept the old one; either way a choice
    // has ended, and the key rested while it ran.
    await control.ptt.syncShortcut();
  }
}

// The chain switch, push-to-talk and the three buttons, each handed what it needs of the others.
function createParts(control) {
  const { state, ui } = control;
  control.chain = createVoiceChainSwitch({
    state,
    openStream: (overrides) => openWatchedStream(control, { ...voiceSettings(control), ...overrides }),
    replaceLocalStream: (handle) => control.replaceLocalStream(handle),
    afterInstall: (stream) => {
      restartOwnMeter(control, stream);
      control.buttons.updateMicState();
    },
  });
  control.ptt = createPushToTalk({
    state, toast: control.toast,
    onTalkChange: () => control.buttons.updateMicState(),
    onModeChange: () => control.buttons.updatePttState(),
  });
  control.buttons = createVoiceControls({
    state, ui,
    applyDeafen: () => control.playback.applyDeafen(),
    setPttEnabled: (enabled) => control.ptt.setEnabled(enabled),
    refreshIcons: () => control.refreshIcons(),
  });
}

function listenForKeys({ window, ptt }) {
  window.addEventListener?.('keydown', (event) => ptt.handleKeyDown(event), true);
  window.addEventListener?.('keyup', (event) => ptt.handleKeyUp(event), true);
  window.addEventListener?.('blur', () => ptt.handleBlur());
}

/** Throws a TypeError naming every missing binding (see `NEEDS`). */
export function createMicrophoneControl(bindings) {
  requireBindings('microphone control', bindings, NEEDS);
  const control = {
    ...bindings,
    doc: bindings.doc ?? (() => globalThis.document),
    window: bindings.window ?? globalThis,
    vanishedInput: '',
    // The mode each chain was built with.
    chainModes: new WeakMap(),
    chain: null, ptt: null, buttons: null,
  };
  createParts(control);
  listenForKeys(control);
  const { ptt, buttons } = control;
  return {
    openVoiceStream: (settings) => openWatchedStream(control, settings),
    voiceSettings: () => voiceSettings(control),
    applyVoiceSettings: (change) => applyVoiceSettings(control, change),
    updateMicState: buttons.updateMicState,
    updateDeafenState: buttons.updateDeafenState,
    updatePttState: buttons.updatePttState,
    setPttEnabled: (enabled) => ptt.setEnabled(enabled),
    releaseGlobalPttShortcut: () => ptt.unregisterGlobal(),
    pausePttForKeyChoice: () => ptt.pauseForKeyChoice(),
  };
}
