// Starts the profile, administration and settings-window modules with the main module's bindings
// and provides their declared operations. They start before the layout, which calls
// `initSettingsUI` while it starts.

import { $, state, ui, toast } from './app-core.js';
import { isProvided, operations, provideOperations } from './app-operations.js';
import { apiRequest } from './app-api.js';
import { applyAccount, handleExpiredSession } from './app-session.js';
import { saveSettings, storage, STORAGE_KEYS } from './app-settings.js';
import { uiIcon } from './icons.js';
import { createHostActions } from './host-actions.js';
import { renderAvatar, renderPersonAvatar } from './avatar-view.js';
import { createAvatarCropper } from './avatar-cropper.js';
import { initProfileCard } from './profile-card.js';
import { initProfileEditor } from './profile-editor.js';
import { initUserProfile } from './user-profile.js';
import { initAdminUsers } from './admin-users.js';
import { initNotificationSettings } from './settings-ui-notifications.js';
import { initSettingsUI } from './settings-ui.js';
import { initVoiceSettingsPage } from './app-voice-settings-wiring.js';

let started = false;

// Guild actions on a member come with the roles feature; until then they stay hidden.
function memberActionProvided(action) {
  if (action === 'guild-role') return isProvided('changeGuildMemberRole');
  return action === 'guild-kick' && isProvided('removeGuildMember');
}

function runMemberAction(action, profile) {
  return action === 'guild-role' ? operations.changeGuildMemberRole(profile) : operations.removeGuildMember(profile);
}

export function initProfilesAndSettings() {
  if (started) return;
  started = true;
  let settings = null;
  const cropper = createAvatarCropper({ modal: $('mrAvatarCropModal') });
  const hostActions = createHostActions({ toast });
  const closeSettingsModal = () => settings?.closeSettingsModal();
  const userProfile = initUserProfile({
    state, ui, apiRequest, toast,
    refreshSocial: operations.refreshSocial,
    openDm: operations.openDm,
    openProfileModal: () => editor.openProfileModal(),
    openImage: operations.openChatImage,
    memberActionAvailable: memberActionProvided,
    runMemberAction,
    canKickFromVoice: (userId) => Boolean(operations.canKickVoiceUser(userId)),
    kickFromVoice: (userId) => operations.kickVoiceUser(userId),
  });
  const editor = initProfileEditor({
    state, ui, apiRequest, toast, applyAccount, handleExpiredSession, cropper,
    storage: storage(),
    pendingActivityPrefix: STORAGE_KEYS.pendingActivityPrefix,
    refreshOwnParticipant: operations.refreshOwnParticipant,
    closeOtherDialogs: () => { closeSettingsModal(); userProfile.closeUserProfile(); },
  });
  const admin = initAdminUsers({ state, ui, apiRequest, toast, handleExpiredSession });
  const card = initProfileCard({
    state, ui,
    openProfileModal: editor.openProfileModal,
    onAdminVisibility: (visible) => {
      if (!visible) admin.resetAdminUsers();
      settings?.renderSettings();
    },
    onSignedOut: () => {
      cropper.cancel();
      editor.closeProfileModal();
      userProfile.closeUserProfile();
    },
  });
  // Sound previews appear once the alert sounds are there.
  const notifications = initNotificationSettings({
    state, ui, saveSettings,
    playSound: isProvided('playNotificationSound') ? operations.playNotificationSound : undefined,
    previewMessageNotification: () => {
      if (!state.deafened) operations.playNotificationSound('message', true);
      operations.showDesktopMessageNotification('Murmelo', 'Тест системного уведомления о новом сообщении');
    },
  });
  const voiceSettings = initVoiceSettingsPage();
  provideOperations({
    // The layout passes a person record instead of a name and an address.
    renderAvatar: (el, who, avatar, key) => (who && typeof who === 'object' ? renderPersonAvatar(el, who) : renderAvatar(el, who, avatar, key)),
    tintOwnAvatar: card.syncAvatars,
    applyProfileUi: card.applyProfileUi,
    renderAccountSettings: card.renderAccountSettings,
    closeProfileModal: editor.closeProfileModal,
    openUserProfile: userProfile.openUserProfile,
    closeUserProfile: userProfile.closeUserProfile,
    closeAdminTempPasswordModal: admin.closeTemporaryPassword,
    renderNotificationSettings: notifications.renderNotificationSettings,
    initSettingsUI: () => {
      settings ??= initSettingsUI({
        state, ui, uiIcon,
        beforeOpen: () => {
          voiceSettings.renderVoiceSettings();
          notifications.renderNotificationSettings();
          card.renderAccountSettings();
          admin.renderAdminUsers();
        },
        loadAdminUsers: admin.loadAdminUsers,
        beforeClose: voiceSettings.closeVoiceSettings,
        openProfileModal: editor.openProfileModal,
        openSoundSettings: hostActions.openSoundSettings,
      });
    },
    openSettingsModal: () => settings?.openSettingsModal(),
    closeSettingsModal,
  });
  card.applyProfileUi();
  card.renderAccountSettings();
}

