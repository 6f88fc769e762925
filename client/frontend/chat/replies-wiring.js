// Starts replies and the message action bar with the page's elements and provides their declared
// operations; a deletion pushed by the server turns the quotes of that message into deletion notes.

import { state, ui } from '../core/shared.js';
import { provideOperations } from '../core/operations.js';
import { onConnection, onServerMessage } from '../core/connection-events.js';
import { initMessageReplies } from '../message-replies.js';
import { addMessageActions } from '../message-actions.js';

let started = null;

export function initReplies() {
  if (started) return started;
  if (!ui.chatInput || !ui.chatMessages) return null;
  const replies = initMessageReplies({
    state,
    composer: ui.chatInput,
    composerArea: ui.chatInput.closest('.chat-composer'),
    messageList: ui.chatMessages,
  });
  provideOperations({
    isOrdinaryChat: replies.isOrdinaryChat,
    syncReplyContext: replies.syncReplyContext,
    beginReply: replies.beginReply,
    captureReply: replies.captureReply,
    replyPayload: replies.replyPayload,
    completeReply: replies.completeReply,
    decorateReply: replies.decorateReply,
    addMessageActions,
  });
  onServerMessage('guild-message-deleted', (message) => replies.markReplyDeleted(message?.messageId));
  onConnection('signed-out', replies.syncReplyContext);
  started = replies;
  return started;
}
