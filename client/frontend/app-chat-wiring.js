// Starts the guild and chat modules with the main module's bindings and provides their declared
// operations; what they need from features that start later goes through the operations table.

import { state, ui, toast, readConfig } from './app-core.js';
import { operations, provideFallbacks, provideOperations } from './app-operations.js';
import { apiRequest, serverAssetUrl } from './app-api.js';
import { apiBaseFromConfig } from './utils/urls.js';
import { handleExpiredSession } from './app-session.js';
import { setContentView, closeModernDrawers } from './modern-ui.js';
import { initCommunityUI } from './community-ui.js';
import { initChatUI } from './chat-ui.js';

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
  const { renderSocial, refreshSocial, renderAvatar } = operations;

  const common = { state, ui, apiRequest, toast, serverAssetUrl, refreshSocial, renderSocial, setContentView, renderAvatar };

  const chat = initChatUI({
    ...common,
    closeModernDrawers,
    handleExpiredSession: () => handleExpiredSession(),
    openChatImage: operations.openChatImage,
    captureReply: operations.captureReply,
    replyPayload: operations.replyPayload,
    completeReply: operations.completeReply,
    decorateReply: operations.decorateReply,
    appendYouTubePreview: operations.appendYouTubePreview,
    decorateCommunityMessage: operations.decorateCommunityMessage,
    passGuildMessage: operations.handleCommunityMessage,
    isConversationVisible: operations.isConversationVisible,
    markConversationUnread: operations.markConversationUnread,
    clearConversationUnread: operations.clearConversationUnread,
    notifyIncomingMessage: operations.notifyIncomingMessage,
  });

  const community = initCommunityUI({
    ...common,
    openGuildTextChannel: chat.openGuildTextChannel,
    closeChatContext: chat.closeChatContext,
    clearActiveChat: chat.clearActiveChat,
    previewVoiceChannel: operations.previewVoiceChannel,
    leaveVoice: operations.leaveVoiceChannel,
    openProfile: operations.openUserProfile,
    closeServerSettings: operations.closeServerSettings,
    publicAddress: publicAddress(),
  });

  ui.closeImageViewer?.addEventListener('click', () => { if (ui.imageViewer) ui.imageViewer.hidden = true; });
  // Until the picture viewer's own module starts, a picture simply shows full size.
  provideFallbacks({ openChatImage: showImageInViewer });

  provideOperations({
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
