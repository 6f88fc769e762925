// Replies as plain values: which conversations take them, the key that ties a pending reply and a
// quote to one conversation of one account, the pending reply made from a message, and what a quote
// shows. No DOM here, so the rules are tested on their own.

import { findGuildAndChannel } from '../community/model.js';

export const DELETED_TEXT = 'Исходное сообщение удалено';
export const PENDING_TEXT_MAX = 180;
export const QUOTE_AUTHOR_MAX = 64;
export const QUOTE_TEXT_MAX = 180;

/** A positive safe integer id, or 0. */
export function messageIdOf(value) {
  const id = typeof value === 'string' && /^\d+$/.test(value) ? Number(value) : value;
  return Number.isSafeInteger(id) && id > 0 ? id : 0;
}

/** Cut to `max` characters (whole code points), with an ellipsis when anything was cut. */
export function cutText(text, max) {
  const chars = Array.from(String(text ?? ''));
  return chars.length > max ? `${chars.slice(0, max - 1).join('')}…` : chars.join('');
}

/**
 * A direct conversation, or a guild text channel that is not a publication feed, shown in the text
 * view: the only places with replies and message actions.
 */
export function isOrdinaryChat(state) {
  if (state?.contentView !== 'text') return false;
  const chat = state.activeChat || {};
  if (!messageIdOf(Number(chat.id))) return false;
  if (chat.kind === 'dm') return true;
  if (chat.kind !== 'guild-text') return false;
  const channel = findGuildAndChannel(state.social, chat.id)?.channel;
  return Boolean(channel) && channel.feedEnabled !== true;
}

/** "account:kind:id" of the open ordinary conversation; empty anywhere else and when signed out. */
export function conversationKey(state) {
  if (!state?.authenticated || !isOrdinaryChat(state)) return '';
  const accountId = Number(state.account?.id) || 0;
  return `${accountId}:${state.activeChat.kind}:${Number(state.activeChat.id)}`;
}

function messageSummary(record) {
  const text = typeof record?.text === 'string' ? record.text.trim() : '';
  if (text) return text;
  return typeof record?.imageUrl === 'string' && record.imageUrl ? 'Изображение' : 'Вложение';
}

/** The pending reply for a message record in `context`, or null for a message without a usable id. */
export function pendingReplyFor(record, context) {
  const id = messageIdOf(record?.id);
  if (!id || !context) return null;
  const name = typeof record.name === 'string' && record.name.trim() ? record.name.trim() : 'Друг';
  return { id, context, name, text: cutText(messageSummary(record), PENDING_TEXT_MAX) };
}

/** The request fields a send carries for a pending reply (none without one). */
export function replyPayload(reply) {
  const id = messageIdOf(reply?.id);
  return id ? { reply_to_message_id: id } : {};
}

/** What a quote block shows for a record's `replyTo`, or null when there is nothing to quote. */
export function quoteView(replyTo) {
  const id = messageIdOf(replyTo?.id);
  if (!id) return null;
  const deleted = replyTo.deleted === true;
  const authorName = typeof replyTo.authorName === 'string' && replyTo.authorName.trim() ? replyTo.authorName.trim() : 'Друг';
  const text = typeof replyTo.text === 'string' && replyTo.text.trim() ? replyTo.text.trim() : 'Вложение';
  return {
    id,
    deleted,
    author: deleted ? '' : cutText(authorName, QUOTE_AUTHOR_MAX),
    text: deleted ? DELETED_TEXT : cutText(text, QUOTE_TEXT_MAX),
  };
}
