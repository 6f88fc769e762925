// Starts the profile and administration modules with the main module's bindings and provides their
// declared operations. The settings window shows their account and administration pages.

import { $, state, ui, toast } from '../core/shared.js';
import { isProvided, operations, provideOperations } from '../core/operations.js';
import { apiRequest } from '../core/api.js';
import { applyAccount, handleExpiredSession } from '../core/session.js';
import { onConnection } from '../core/connection-events.js';
import { storage, STORAGE_KEYS } from '../core/settings-store.js';
import { createLazyFeature } from '../core/lazy-feature.js';
import { renderAvatar, renderPersonAvatar } from './avatar-view.js';
import { initProfileCard } from './profile-card.js';
import { initProfileEditor } from './profile-editor.js';
import { initUserProfile } from './user-profile.js';
import { initAdminUsers } from './admin-users.js';

let started = false;

const CROPPER_UNAVAILABLE = 'Не удалось открыть редактор аватара';

// The cropper is fetched when a picture is first picked: the first screen never shows it.
function lazyCropper() {
  const cropper = createLazyFeature('avatar cropper', () => import('./avatar-cropper.js')
    .then((module) => module.createAvatarCropper({ modal: $('mrAvatarCropModal') })), { onDemand: true });
  return {
    cropAvatarFile: cropper.wait((loaded) => loaded.cropAvatarFile, () => Promise.reject(new Error(CROPPER_UNAVAILABLE))),
    // Before the load no cropper is open.
    cancel: cropper.answer((loaded) => loaded.cancel, undefined),
  };
}

// Guild actions on a member come with the roles feature; until then they stay hidden.
function memberActionProvided(action) {
  if (action === 'guild-role') return isProvided('changeGuildMemberRole');
  return action === 'guild-kick' && isProvided('removeGuildMember');
}

function runMemberAction(action, profile) {
  return action === 'guild-role' ? operations.changeGuildMemberRole(profile) : operations.removeGuildMember(profile);
}

export function initProfiles() {
  if (started) return;
  started = true;
  const cropper = lazyCropper();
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
    closeOtherDialogs: () => { operations.closeSettingsModal(); userProfile.closeUserProfile(); },
  });
  const admin = initAdminUsers({ state, ui, apiRequest, toast, handleExpiredSession });
  const card = initProfileCard({
    state, ui,
    openProfileModal: editor.openProfileModal,
    onAdminVisibility: (visible) => {
      if (!visible) admin.resetAdminUsers();
      operations.renderSettings();
    },
    onSignedOut: () => {
      cropper.cancel();
      editor.closeProfileModal();
      userProfile.closeUserProfile();
    },
  });
  provideOperations({
    // The layout passes a person record instead of a name and an address.
    renderAvatar: (el, who, avatar, key) => (who && typeof who === 'object' ? renderPersonAvatar(el, who) : renderAvatar(el, who, avatar, key)),
    tintOwnAvatar: card.syncAvatars,
    applyProfileUi: card.applyProfileUi,
    renderAccountSettings: card.renderAccountSettings,
    openProfileModal: editor.openProfileModal,
    closeProfileModal: editor.closeProfileModal,
    openUserProfile: userProfile.openUserProfile,
    closeUserProfile: userProfile.closeUserProfile,
    closeAdminTempPasswordModal: admin.closeTemporaryPassword,
    renderAdminUsers: admin.renderAdminUsers,
    loadAdminUsers: admin.loadAdminUsers,
  });
  onConnection('signed-out', () => {
    state.adminUsers = [];
    state.adminBusy = false;
  });
  card.applyProfileUi();
  card.renderAccountSettings();
}

