// Starts the conversations module with the main module's bindings and provides its declared
// operations; what it needs from features that start later goes through the operations table.

import { state, ui, toast } from '../core/shared.js';
import { operations, provideOperations } from '../core/operations.js';
import { apiRequest, serverAssetUrl } from '../core/api.js';
import { handleExpiredSession } from '../core/session.js';
import { onConnection, onServerMessage } from '../core/connection-events.js';
import { initChatUI } from './chat-ui.js';

// Without a connection the conversation shows why it is empty; an open one waits for the reconnect.
function showConnectionLoss(chat, { reconnecting }) {
  chat.clearChat();
  if (reconnecting && state.activeChat?.kind && state.activeChat.kind !== 'none') {
    operations.setContentView('text');
    chat.appendSystemMessage('Переподключаемся к серверу…');
  } else {
    chat.appendSystemMessage('Сообщения появятся после подключения.');
  }
}

function followConnection(chat) {
  onServerMessage('dm-message', chat.handleDmMessage);
  onServerMessage('guild-message', chat.handleGuildMessage);
  onServerMessage('chat', chat.handleRoomChatMessage);
  onConnection('connection-lost', (detail) => showConnectionLoss(chat, detail), { phase: 'view' });
  onConnection('signed-out', () => { state.activeChat = { kind: 'none', id: 0, name: '' }; });
}

let started = null;

export function initChat() {
  if (started) return started;
  const { renderSocial, refreshSocial, renderAvatar } = operations;

  const chat = initChatUI({
    state, ui, apiRequest, toast, serverAssetUrl, refreshSocial, renderSocial, renderAvatar,
    setContentView: operations.setContentView,
    closeModernDrawers: operations.closeModernDrawers,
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

  provideOperations({
    openDm: chat.openDm,
    openGuildTextChannel: chat.openGuildTextChannel,
    closeChatContext: chat.closeChatContext,
    setChatComposerEnabled: chat.setChatComposerEnabled,
    resetModernChatSearch: chat.resetModernChatSearch,
    closeEmojiPicker: chat.closeEmojiPicker,
    clearActiveChat: chat.clearActiveChat,
  });
  followConnection(chat);
  started = chat;
  return started;
}
