// Starts the settings window's voice page with the page's bindings and provides its operations. The
// microphone monitor builds chains of its own, registered apart from the voice stream's.

import { state, ui, toast } from './app-core.js';
import { operations, provideOperations } from './app-operations.js';
import { saveSettings } from './app-settings.js';
import { getMicrophoneStream } from './microphone-chain.js';
import { createMicrophoneRegistry } from './microphone-registry.js';
import { initVoiceSettings } from './settings-ui-voice.js';

const mediaDevices = () => globalThis.navigator?.mediaDevices ?? null;

// The own share is a screen share that carries sound.
function screenShareCapturesAudio() {
  return state.shareKind === 'screen' && Boolean(state.screenStream?.getAudioTracks?.().length);
}

export function initVoiceSettingsPage() {
  const registry = createMicrophoneRegistry();
  const voice = initVoiceSettings({
    state, ui, toast, saveSettings, mediaDevices,
    applyVoiceSettings: operations.applyVoiceSettings,
    buildMonitorChain: () => getMicrophoneStream({
      modeName: state.noiseSuppressionMode, deviceId: ui.inputDevice?.value || '', mediaDevices: mediaDevices(), registry,
    }),
    releaseMonitorChain: (stream) => registry.release(stream),
    isMonitorBlocked: screenShareCapturesAudio,
    isCompactBuild: () => Boolean(globalThis.DUZedudez),
    // While a new key is chosen the old one neither talks nor stays registered with the host.
    onKeyCaptureStart: () => operations.pausePttForKeyChoice(),
  });
  provideOperations({
    refreshDevices: voice.refreshDevices,
    renderVoiceSettings: voice.renderVoiceSettings,
  });
  return voice;
}
