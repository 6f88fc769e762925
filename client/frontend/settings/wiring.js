// Starts the settings window and its pages with the page's bindings and provides their operations.
// The window itself is built when the layout first asks for it (`initSettingsUI`). The microphone
// monitor of the voice page builds chains of its own, registered apart from the voice stream's.

import { state, ui, toast } from '../core/shared.js';
import { isProvided, operations, provideOperations } from '../core/operations.js';
import { saveSettings, setSetting } from '../core/settings-store.js';
import { createHostActions } from '../core/host-actions.js';
import { uiIcon } from '../icons.js';
import { initSettingsUI } from '../settings-ui.js';
import { initNotificationSettings } from './notifications-page.js';
import { getMicrophoneStream } from '../audio/microphone-chain.js';
import { createMicrophoneRegistry } from '../audio/microphone-registry.js';
import { initVoiceSettings } from './voice-page.js';

const mediaDevices = () => globalThis.navigator?.mediaDevices ?? null;

// The own share is a screen share that carries sound.
function screenShareCapturesAudio() {
  return state.shareKind === 'screen' && Boolean(state.screenStream?.getAudioTracks?.().length);
}

function initVoiceSettingsPage() {
  const registry = createMicrophoneRegistry();
  const voice = initVoiceSettings({
    state, ui, toast, saveSettings, setSetting, mediaDevices,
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

function initNotificationsPage() {
  // Sound previews appear once the alert sounds are there.
  const notifications = initNotificationSettings({
    state, ui, saveSettings, setSetting,
    playSound: operations.playNotificationSound,
    canPlaySound: () => isProvided('playNotificationSound'),
    previewMessageNotification: () => {
      if (!state.deafened) operations.playNotificationSound('message', true);
      operations.showDesktopMessageNotification('Murmelo', 'Тест системного уведомления о новом сообщении');
    },
  });
  provideOperations({ renderNotificationSettings: notifications.renderNotificationSettings });
  return notifications;
}

let started = false;

export function initSettings() {
  if (started) return;
  started = true;
  let settings = null;
  const hostActions = createHostActions({ toast });
  const voice = initVoiceSettingsPage();
  const notifications = initNotificationsPage();
  provideOperations({
    initSettingsUI: () => {
      settings ??= initSettingsUI({
        state, ui, uiIcon,
        beforeOpen: () => {
          voice.renderVoiceSettings();
          notifications.renderNotificationSettings();
          operations.renderAccountSettings();
          operations.renderAdminUsers();
        },
        loadAdminUsers: operations.loadAdminUsers,
        beforeClose: voice.closeVoiceSettings,
        openProfileModal: operations.openProfileModal,
        openSoundSettings: hostActions.openSoundSettings,
      });
    },
    renderSettings: () => settings?.renderSettings(),
    openSettingsModal: () => settings?.openSettingsModal(),
    closeSettingsModal: () => settings?.closeSettingsModal(),
  });
}
