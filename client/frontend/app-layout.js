// Starts the social graph and the modern layout with the main module's bindings, and registers
// their operations for the other modules. Operations of modules that start later are reached
// through the hook registry, so a feature that is not there yet simply does nothing.

import { state, ui, toast } from './app-core.js';
import { callHook, hooks, registerHooks } from './app-hooks.js';
import { apiRequest } from './app-api.js';
import { send } from './app-realtime.js';
import { applyAccount, handleExpiredSession } from './app-session.js';
import { saveSettings } from './app-settings.js';
import { escapeHtml, initials } from './utils/strings.js';
import { uiIcon } from './icons.js';
import { isServerContext, serverContextGuild } from './server-context.js';
import { initSocial, activityTextFor, normalizeActivityType } from './app-social.js';
import {
  initModernUI, renderModernUI, syncModernControls, closeModernDrawers, setContentView,
  refreshMainHeader, applyUiMode, closeTopmostDialog, applyAppearance, currentAppearance,
} from './modern-ui.js';

// Dialog id -> the operation its owner registers to close it (Escape, backdrop click).
const DIALOG_CLOSERS = {
  userProfileModal: 'closeUserProfile',
  notificationRuleModal: 'closeNotificationRuleModal',
  adminTempPasswordModal: 'closeAdminTempPasswordModal',
  createGuildModal: 'closeCreateGuildModal',
  createChannelModal: 'closeCreateChannelModal',
  voiceChannelPasswordModal: 'closeVoiceChannelPasswordModal',
  inviteGuildModal: 'closeGuildInviteModal',
  imageViewer: 'closeChatImage',
  updateModal: 'closeUpdateModal',
  settingsModal: 'closeSettingsModal',
};

function hookOr(name, fallback) {
  return (...args) => (typeof hooks[name] === 'function' ? hooks[name](...args) : fallback?.(...args));
}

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

let started = false;

export function initLayoutAndSocial() {
  if (started) return;
  started = true;

  const social = initSocial({
    state,
    ui,
    apiRequest,
    toast,
    applyAccount,
    handleExpiredSession: () => handleExpiredSession(),
    send,
    closeConversation: hookOr('closeChatContext', () => {
      state.activeChat = { kind: 'none', id: 0, name: '' };
      setContentView('friends');
    }),
    openDm: hookOr('openDm'),
    openProfile: hookOr('openUserProfile'),
    renderCommunity: () => {
      callHook('renderGuildInvites');
      callHook('renderGuildRail');
      callHook('renderGuildChannels');
    },
    renderNotificationRuleButtons: hookOr('renderNotificationRuleButtons'),
    decorateMembers: hookOr('decorateGuildMembers'),
    passSocialPush: hookOr('handleCommunityEvent'),
    renderLayout: () => renderModernUI(state),
  });

  const closers = {};
  for (const [id, name] of Object.entries(DIALOG_CLOSERS)) {
    if (name) closers[id] = hookOr(name, hideById(id));
  }
  closers.addFriendModal = social.closeAddFriendModal;

  initModernUI({
    state,
    ui,
    renderAvatar: hookOr('renderAvatar'),
    closers,
    actions: {
      home: () => {
        if (typeof hooks.closeChatContext === 'function') hooks.closeChatContext();
        else {
          state.activeChat = { kind: 'none', id: 0, name: '' };
          setContentView('friends');
          social.renderSocial();
        }
      },
      settings: hookOr('openSettingsModal'),
      openDm: hookOr('openDm'),
      profile: hookOr('openUserProfile'),
      joinVoice: hookOr('previewVoiceChannel'),
      showVoice: (channel) => {
        const guildId = Number(channel?.guildId) || voiceChannelGuildId(channel?.id);
        if (guildId) state.activeGuildId = guildId;
        setContentView('voice');
      },
    },
    hooks: {
      initSettings: hookOr('initSettingsUI'),
      setupComposer: hookOr('setupModernComposer'),
      replyContext: hookOr('syncReplyContext'),
      videoContext: hookOr('syncYouTubeContext'),
      viewHeader: hookOr('refreshViewHeader'),
      theatreMode: hookOr('syncTheatreMode'),
      renderGuildChannels: hookOr('renderGuildChannels'),
      renderRightPeople: () => social.renderRightPeople(),
      renderMusicBot: hookOr('renderMusicBotPanel'),
      applyGuildAppearance: hookOr('applyGuildAppearance'),
      closeMessageSearch: hookOr('resetModernChatSearch'),
      tintOwnAvatar: hookOr('tintOwnAvatar'),
      voicePreview: hookOr('renderVoicePreview'),
      community: hookOr('syncCommunityUI'),
      compact: hookOr('syncAndroidUI'),
      closeEmojiPicker: hookOr('closeEmojiPicker'),
      saveSettings,
    },
  });

  // Escape closes the topmost dialog; the layout module closes drawers on its own listener.
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && closeTopmostDialog()) event.preventDefault();
  });
  // Any element can switch the left-column mode.
  document.addEventListener('click', (event) => {
    const target = event.target?.closest?.('[data-ui-mode-target]');
    if (target) applyUiMode(target.getAttribute('data-ui-mode-target'));
  });

  registerHooks({
    refreshSocial: social.refreshSocial,
    resetSocial: social.resetSocial,
    renderSocial: social.renderSocial,
    renderRightPeople: social.renderRightPeople,
    socialFriendById: social.socialFriendById,
    peopleSearchMatches: social.peopleSearchMatches,
    handleSocialRefreshMessage: social.handleSocialPush,
    openAddFriendModal: social.openAddFriendModal,
    closeAddFriendModal: social.closeAddFriendModal,
    activityTextFor,
    normalizeActivityType,
    setContentView,
    refreshMainHeader,
    renderModernUI,
    syncModernControls,
    closeModernDrawers,
    applyUiMode,
    closeTopmostDialog,
    applyAppearance,
    currentAppearance,
    escapeHtml,
    initials,
    uiIcon,
    isServerContext,
    serverContextGuild,
  });

  // Until the settings window module registers its own, the window simply shows and hides.
  const settingsFallbacks = {
    openSettingsModal: () => { if (ui.settingsModal) ui.settingsModal.hidden = false; },
    closeSettingsModal: hideById('settingsModal'),
  };
  for (const [name, fn] of Object.entries(settingsFallbacks)) {
    if (typeof hooks[name] !== 'function') registerHooks({ [name]: fn });
  }

  social.renderSocial();
  return social;
}
