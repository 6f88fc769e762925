// Alert rules as plain data: unread counts and the window title, when a conversation counts as seen,
// the per-conversation rules and their bells, mention detection and the texts of a message alert.
// Nothing here touches the document or the state object; callers hand in what a rule needs.

import { unreadBadgeText } from '../community/model.js';
import { STORED_RULE_MODES } from '../core/rule-modes.js';

export const UNREAD_MAX = 999;
export const APP_TITLE = 'Murmelo';
export const PREVIEW_MAX = 150;

export const DEFAULT_RULE = Object.freeze({ mode: 'all', desktop: true, sound: true });

export const RULE_MODES = Object.freeze({
  all: Object.freeze({ label: 'Все сообщения', bell: '🔔' }),
  mentions: Object.freeze({ label: 'Только упоминания', bell: '＠' }),
  mute: Object.freeze({ label: 'Без уведомлений', bell: '🔕' }),
  inherit: Object.freeze({ label: 'Как на сервере', bell: '' }),
});

/** The modes a stored rule may hold besides a channel's `inherit`. */
export const STORED_MODES = STORED_RULE_MODES;

export function ruleLabel(mode) {
  return (RULE_MODES[mode] || RULE_MODES.all).label;
}

export function ruleBell(mode) {
  return (STORED_MODES.includes(mode) ? RULE_MODES[mode] : RULE_MODES.all).bell;
}

// ---- unread counts

/** The count after one more unread message: raised by one, capped. */
export function raisedUnread(current) {
  const n = Number(current);
  return Math.min(UNREAD_MAX, (Number.isFinite(n) && n > 0 ? Math.floor(n) : 0) + 1);
}

function sumOf(map) {
  if (!map) return 0;
  const values = map instanceof Map ? [...map.values()] : Object.values(map);
  return values.reduce((sum, v) => sum + (Number(v) > 0 ? Number(v) : 0), 0);
}

/** Every unread message of the direct conversations and the channels together. */
export function totalUnread(unreadDms, unreadChannels) {
  return sumOf(unreadDms) + sumOf(unreadChannels);
}

/** The window title for a total: "Murmelo", or "(N) Murmelo" with "99+" above 99. */
export function unreadWindowTitle(total) {
  const text = unreadBadgeText(total);
  return text ? `(${text}) ${APP_TITLE}` : APP_TITLE;
}

// ---- focus and visibility

/**
 * Whether the user is looking at that very conversation: the page is visible and focused, the
 * content view is the chat, and the open conversation is it.
 * @param {{visible: boolean, focused: boolean, contentView: string, activeChat: object}} view
 */
export function conversationVisible(view, kind, id) {
  if (!view?.visible || !view.focused || view.contentView !== 'text') return false;
  const chat = view.activeChat || {};
  const wanted = kind === 'dm' ? 'dm' : 'guild-text';
  return chat.kind === wanted && Number(chat.id) !== 0 && Number(chat.id) === Number(id);
}

/** The open conversation whose count a regained focus clears, or null. */
export function conversationToClearOnFocus(view) {
  if (!view?.visible || !view.focused || view.contentView !== 'text') return null;
  const chat = view.activeChat || {};
  if (!Number(chat.id)) return null;
  if (chat.kind === 'dm') return { kind: 'dm', id: Number(chat.id) };
  if (chat.kind === 'guild-text') return { kind: 'channel', id: Number(chat.id) };
  return null;
}

/** In the background: hidden or not focused (or, on the compact build, flagged by its host). */
export function appInBackground({ visible, focused, androidBackground = false }) {
  return !visible || !focused || Boolean(androidBackground);
}

// ---- rules

export function notificationRuleKey(accountId, kind, id) {
  return `${Number(accountId) || 0}:${kind}:${Number(id) || 0}`;
}

function storedRule(rules, key) {
  if (!rules) return null;
  const rule = rules instanceof Map ? rules.get(key) : rules[key];
  return rule && typeof rule === 'object' ? rule : null;
}

/** The rule stored for that target, or null. */
export function storedNotificationRule(rules, accountId, kind, id) {
  return storedRule(rules, notificationRuleKey(accountId, kind, id));
}

function plainRule(rule) {
  return { mode: STORED_MODES.includes(rule.mode) ? rule.mode : 'all', desktop: rule.desktop !== false, sound: rule.sound !== false };
}

/** The rule the guild gives its channels: its stored rule, else the default. */
export function guildNotificationRule(rules, accountId, guildId) {
  const stored = storedNotificationRule(rules, accountId, 'guild', guildId);
  return stored ? plainRule(stored) : { ...DEFAULT_RULE };
}

/**
 * The rule that applies: a channel's own rule unless it inherits, then its guild's, then the
 * default; a direct conversation's or guild's own rule, else the default.
 */
export function effectiveNotificationRule(rules, accountId, kind, id, guildId = 0) {
  const own = storedNotificationRule(rules, accountId, kind, id);
  if (kind === 'channel') {
    if (own && own.mode !== 'inherit') return plainRule(own);
    return guildNotificationRule(rules, accountId, guildId);
  }
  return own ? plainRule(own) : { ...DEFAULT_RULE };
}

/**
 * Whether the text mentions the user: "@everyone", "@all", or "@" followed by the nickname or the
 * friend code (a plain substring match, case-insensitive).
 */
export function messageMentionsMe(text, { nickname = '', friendCode = '' } = {}) {
  const lower = String(text ?? '').toLowerCase();
  if (!lower) return false;
  if (lower.includes('@everyone') || lower.includes('@all')) return true;
  return [nickname, friendCode]
    .map((name) => String(name ?? '').trim().toLowerCase())
    .some((name) => name && lower.includes(`@${name}`));
}

/** Whether a rule alerts for a message: never when muted, on mentions only when it mentions the user. */
export function shouldAlertForRule(rule, message, me) {
  if (!rule || rule.mode === 'mute') return false;
  if (rule.mode === 'mentions') return messageMentionsMe(message?.text, me);
  return true;
}

// ---- alert texts

/** One line for a notification: the text with white space collapsed and cut, or the picture's note. */
export function messagePreview(record) {
  const text = String(record?.text ?? '').replace(/\s+/g, ' ').trim();
  if (text) return text.length > PREVIEW_MAX ? `${text.slice(0, PREVIEW_MAX - 3)}…` : text;
  if (record?.image) return '📷 Фотография';
  return 'Новое сообщение';
}

/**
 * Title and body of a message alert.
 * @param {{kind: string, name?: string, guildName?: string, channelName?: string, record?: object}} alert
 */
export function messageAlertText(alert) {
  const preview = messagePreview(alert?.record);
  if (alert?.kind === 'dm') return { title: alert.name || 'Личное сообщение', body: preview };
  return {
    title: `${alert?.guildName || 'Сервер'} · #${alert?.channelName || 'чат'}`,
    body: `${alert?.name || 'Участник'}: ${preview}`,
  };
}
