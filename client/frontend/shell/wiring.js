// Starts the social graph and the modern layout with the main module's bindings and provides their
// operations. Operations of features that start later (or are not built yet) are reached through
// the declared operations table, so a feature that is not there yet simply does nothing.

import { state, ui, toast } from '../core/shared.js';
import { operations, provideFallbacks, provideOperations } from '../core/operations.js';
import { apiRequest } from '../core/api.js';
import { send } from '../core/realtime.js';
import { applyAccount, handleExpiredSession } from '../core/session.js';
import { saveSettings } from '../core/settings-store.js';
import { initSocial } from './social.js';
import { onConnection, onServerMessage } from '../core/connection-events.js';
import {
  initModernUI, renderModernUI, setContentView, refreshMainHeader, applyUiMode, closeTopmostDialog, closeModernDrawers,
  syncModernControls,
} from '../modern-ui.js';

function hideById(id) {
  return () => {
    const el = ui[id] || document.getElementById(id);
    if (el) el.hidden = true;
  };
}

function voiceChannelGuildId(channelId) {
  const id = Number(channelId);
  for (const guild of state.social?.guilds || []) {
    if ((guild.channels || []).some((c) => Number(c?.id) === id)) return Number(guild.id) || 0;
  }
  return 0;
}

// Until their owners start, dialogs simply hide and the settings window simply shows.
function provideDialogFallbacks(closeAddFriendModal) {
  provideFallbacks({
    closeUserProfile: hideById('userProfileModal'),
    closeNotificationRuleModal: hideById('notificationRuleModal'),
    closeAdminTempPasswordModal: hideById('adminTempPasswordModal'),
    closeCreateGuildModal: hideById('createGuildModal'),
    closeCreateChannelModal: hideById('createChannelModal'),
    closeVoiceChannelPasswordModal: hideById('voiceChannelPasswordModal'),
    closeGuildInviteModal: hideById('inviteGuildModal'),
    closeChatImage: hideById('imageViewer'),
    closeUpdateModal: hideById('updateModal'),
    closeSettingsModal: hideById('settingsModal'),
    openSettingsModal: () => { if (ui.settingsModal) ui.settingsModal.hidden = false; },
  });
  // Dialog id -> its closer (Escape, backdrop click).
  return {
    userProfileModal: operations.closeUserProfile,
    notificationRuleModal: operations.closeNotificationRuleModal,
    adminTempPasswordModal: operations.closeAdminTempPasswordModal,
    addFriendModal: closeAddFriendModal,
    createGuildModal: operations.closeCreateGuildModal,
    createChannelModal: operations.closeCreateChannelModal,
    voiceChannelPasswordModal: operations.closeVoiceChannelPasswordModal,
    inviteGuildModal: operations.closeGuildInviteModal,
    imageViewer: operations.closeChatImage,
    updateModal: operations.closeUpdateModal,
    settingsModal: operations.closeSettingsModal,
  };
}

function startSocial() {
  return initSocial({
    state,
    ui,
    apiRequest,
    toast,
    applyAccount,
    handleExpiredSession,
    send,
    closeConversation: operations.closeChatContext,
    openDm: operations.openDm,
    openProfile: operations.openUserProfile,
    renderCommunity: () => {
      operations.renderGuildInvites();
      operations.renderGuildRail();
      operations.renderGuildChannels();
    },
    renderNotificationRuleButtons: operations.renderNotificationRuleButtons,
    decorateMembers: operations.decorateGuildMembers,
    passSocialPush: operations.handleCommunityEvent,
    renderLayout: () => renderModernUI(state),
    selectGuild: operations.selectGuild,
  });
}

function startLayout(social) {
  initModernUI({
    state,
    ui,
    renderAvatar: operations.renderAvatar,
    closers: provideDialogFallbacks(social.closeAddFriendModal),
    actions: {
      home: operations.closeChatContext,
      settings: operations.openSettingsModal,
      openDm: operations.openDm,
      profile: operations.openUserProfile,
      joinVoice: operations.previewVoiceChannel,
      showVoice: (channel) => {
        const guildId = Number(channel?.guildId) || voiceChannelGuildId(channel?.id);
        if (guildId) operations.selectGuild(guildId);
        setContentView('voice');
      },
    },
    hooks: {
      initSettings: operations.initSettingsUI,
      setupComposer: operations.setupModernComposer,
      replyContext: operations.syncReplyContext,
      videoContext: operations.syncYouTubeContext,
      viewHeader: operations.refreshViewHeader,
      theatreMode: operations.syncTheatreMode,
      renderGuildChannels: operations.renderGuildChannels,
      renderRightPeople: () => social.renderRightPeople(),
      renderMusicBot: operations.renderMusicBotPanel,
      applyGuildAppearance: operations.applyGuildAppearance,
      closeMessageSearch: operations.resetModernChatSearch,
      tintOwnAvatar: operations.tintOwnAvatar,
      voicePreview: operations.renderVoicePreview,
      community: operations.syncCommunityUI,
      compact: operations.syncAndroidUI,
      closeEmojiPicker: operations.closeEmojiPicker,
      saveSettings,
    },
  });
}

// Escape closes the topmost dialog (the layout module closes drawers on its own listener), and any
// element can switch the left-column mode.
function listenPageWide() {
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && closeTopmostDialog()) event.preventDefault();
  });
  document.addEventListener('click', (event) => {
    const target = event.target?.closest?.('[data-ui-mode-target]');
    if (target) applyUiMode(target.getAttribute('data-ui-mode-target'));
  });
}

function followConnection(social) {
  onServerMessage('social-refresh', social.handleSocialPush);
  onConnection('signed-out', () => {
    state.peopleSearch = '';
    if (ui.peopleSearchInput) ui.peopleSearchInput.value = '';
    if (ui.peopleSearchClear) ui.peopleSearchClear.hidden = true;
  });
  onConnection('connection-lost', () => {
    refreshMainHeader();
    social.renderSocial();
  }, { phase: 'view' });
}

let started = false;

export function initLayoutAndSocial() {
  if (started) return undefined;
  started = true;
  const social = startSocial();
  startLayout(social);
  listenPageWide();
  provideOperations({
    refreshSocial: social.refreshSocial,
    resetSocial: social.resetSocial,
    renderSocial: social.renderSocial,
    setContentView,
    refreshMainHeader,
    applyUiMode,
    closeModernDrawers,
    syncModernControls,
  });
  followConnection(social);
  social.renderSocial();
  return social;
}
