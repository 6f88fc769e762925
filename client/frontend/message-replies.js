// Replies: the pending reply above the composer (whose object is the send token of the message that
// carries it), the quote blocks on answered messages, and keeping both right when the conversation
// changes or a quoted message is deleted.

import { requireBindings } from './utils/bindings.js';
import {
  DELETED_TEXT, conversationKey, isOrdinaryChat, messageIdOf, pendingReplyFor, quoteView, replyPayload,
} from './chat/reply-model.js';
import { createReplyPanel } from './chat/reply-panel.js';
import {
  buildQuote, insertQuote, jumpToRow, markQuotesDeleted, quotedRow, refreshQuotes,
} from './chat/reply-quotes.js';

export { isOrdinaryChat, replyPayload };

const NEEDS = Object.freeze({ state: 'object', composer: 'object', messageList: 'object' });

function dropPending(replies) {
  replies.pending = null;
  replies.panel.hide();
}

function syncReplyContext(replies) {
  const key = conversationKey(replies.state);
  if (key === replies.context) return key;
  replies.context = key;
  dropPending(replies);
  return key;
}

function focusComposer(replies) {
  replies.composer.focus?.({ preventScroll: true });
}

function beginReply(replies, record) {
  const context = syncReplyContext(replies);
  if (!context || replies.composer.disabled) return;
  const reply = pendingReplyFor(record, context);
  if (!reply) return;
  replies.pending = reply;
  replies.panel.show(reply);
  focusComposer(replies);
}

function completeReply(replies, reply) {
  if (reply && replies.pending === reply) dropPending(replies);
}

function markReplyDeleted(replies, messageId) {
  const id = messageIdOf(messageId);
  if (!id) return;
  markQuotesDeleted(replies.messageList, id);
  if (replies.pending?.id === id) {
    replies.pending.text = DELETED_TEXT;
    replies.panel.show(replies.pending);
  }
}

function decorateReply(replies, row, record) {
  const context = conversationKey(replies.state);
  if (!context || !row || !record) return;
  const id = messageIdOf(record.id);
  if (id) row.dataset.messageId = String(id);
  row.dataset.replyContext = context;
  const view = quoteView(record.replyTo);
  if (view) insertQuote(row, buildQuote(row.ownerDocument, view, context));
}

function followMessageList(replies) {
  const list = replies.messageList;
  const timers = new WeakMap();
  list.addEventListener('click', (event) => {
    const quote = event.target?.closest?.('.mr-reply-quote');
    if (!quote || quote.disabled || !list.contains(quote)) return;
    const row = quotedRow(list, quote);
    if (row) jumpToRow(list, row, timers);
  });
  // Quotes come alive when their message arrives and die when it is trimmed away.
  const View = list.ownerDocument.defaultView;
  new View.MutationObserver(() => refreshQuotes(list)).observe(list, { childList: true, subtree: true });
}

/**
 * Starts replies once: `composer` is the message text area, `composerArea` the block the pending
 * reply panel goes above (the text area's parent when not given), `messageList` the message list.
 * Throws a TypeError naming any missing binding.
 */
export function initMessageReplies(bindings) {
  requireBindings('message replies', bindings, NEEDS);
  const { state, composer, messageList } = bindings;
  const replies = { state, composer, messageList, pending: null, context: '' };
  const area = bindings.composerArea || composer.parentElement;
  replies.panel = createReplyPanel(messageList.ownerDocument, area, () => {
    dropPending(replies);
    focusComposer(replies);
  });
  replies.context = conversationKey(state);
  followMessageList(replies);
  return {
    isOrdinaryChat: () => isOrdinaryChat(state),
    syncReplyContext: () => { syncReplyContext(replies); },
    beginReply: (record) => beginReply(replies, record),
    captureReply: () => {
      syncReplyContext(replies);
      return replies.pending;
    },
    replyPayload,
    completeReply: (reply) => completeReply(replies, reply),
    markReplyDeleted: (messageId) => markReplyDeleted(replies, messageId),
    decorateReply: (row, record) => decorateReply(replies, row, record),
    pendingReply: () => replies.pending,
  };
}
