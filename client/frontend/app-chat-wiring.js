// Starts the guild and chat modules with the main module's bindings. The connection, session and
// layout code still reach them by operation name, so this is the one place that offers those names.

import { state, ui, toast, readConfig } from './app-core.js';
import { hooks, registerHooks } from './app-hooks.js';
import { apiRequest, serverAssetUrl } from './app-api.js';
import { apiBaseFromConfig } from './utils/urls.js';
import { send } from './app-realtime.js';
import { handleExpiredSession } from './app-session.js';
import { setContentView, closeModernDrawers } from './modern-ui.js';
import { initCommunityUI } from './community-ui.js';
import { initChatUI } from './chat-ui.js';

// An operation of a module that may start later; absent, it does nothing.
function late(name, fallback) {
  return (...args) => (typeof hooks[name] === 'function' ? hooks[name](...args) : fallback?.(...args));
}

// The address invite links point to: the server's public web address, from the build's setting.
function publicAddress() {
  try {
    return apiBaseFromConfig(readConfig());
  } catch {
    return '';
  }
}

function showImageInViewer(src, alt) {
  if (!ui.imageViewer || !ui.imageViewerImg) return;
  ui.imageViewerImg.src = src;
  ui.imageViewerImg.alt = alt || '';
  ui.imageViewer.hidden = false;
}

let started = null;

export function initChatAndCommunity() {
  if (started) return started;
  const renderSocial = late('renderSocial');
  const refreshSocial = late('refreshSocial', () => Promise.resolve());

  const common = { state, ui, apiRequest, toast, serverAssetUrl, refreshSocial, renderSocial, setContentView };

  const chat = initChatUI({
    ...common,
    closeModernDrawers,
    handleExpiredSession: () => handleExpiredSession(),
    openChatImage: late('openChatImage', showImageInViewer),
    captureReply: late('captureReply'),
    replyPayload: late('replyPayload'),
    completeReply: late('completeReply'),
    decorateReply: late('decorateReply'),
    appendYouTubePreview: late('appendYouTubePreview'),
    decorateCommunityMessage: late('decorateCommunityMessage'),
    passGuildMessage: late('handleCommunityMessage'),
  });

  const community = initCommunityUI({
    ...common,
    openGuildTextChannel: chat.openGuildTextChannel,
    closeChatContext: chat.closeChatContext,
    clearActiveChat: chat.clearActiveChat,
    previewVoiceChannel: late('previewVoiceChannel'),
    leaveVoice: () => send({ type: 'switch-voice-channel', channelId: 0 }),
    openProfile: late('openUserProfile'),
    closeServerSettings: late('closeServerSettings'),
    publicAddress: publicAddress(),
  });

  ui.closeImageViewer?.addEventListener('click', () => { if (ui.imageViewer) ui.imageViewer.hidden = true; });

  registerHooks({
    openDm: chat.openDm,
    openGuildTextChannel: chat.openGuildTextChannel,
    closeChatContext: chat.closeChatContext,
    clearChat: chat.clearChat,
    appendSystemMessage: chat.appendSystemMessage,
    setChatComposerEnabled: chat.setChatComposerEnabled,
    resetModernChatSearch: chat.resetModernChatSearch,
    closeEmojiPicker: chat.closeEmojiPicker,
    handleDmMessage: chat.handleDmMessage,
    handleGuildMessage: chat.handleGuildMessage,
    handleRoomChatMessage: chat.handleRoomChatMessage,
    renderGuildRail: community.renderGuildRail,
    renderGuildChannels: community.renderGuildChannels,
    renderGuildInvites: community.renderGuildInvites,
    closeCreateGuildModal: community.closeCreateGuildModal,
    closeCreateChannelModal: community.closeCreateChannelModal,
    closeGuildInviteModal: community.closeGuildInviteModal,
  });
  renderSocial();
  started = { chat, community };
  return started;
}
