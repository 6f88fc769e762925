// The chat panel's message list: message rows with day dividers, the welcome block, placeholders and
// system lines, the element cap and the coalesced scroll. Every user text goes in as a text node.

import { uiIcon } from '../icons.js';
import { dayKey, formatTime, fullDateTime, longDayText, messageTimestamp } from '../utils/dates.js';
import { requireBindings } from '../utils/bindings.js';
import { appendLinkifiedChatText } from './chat-links.js';

export const CHAT_LIST_LIMIT = 160;

// What `createChatView` needs, by kind; `document` is optional (the list's own document otherwise).
const NEEDS = Object.freeze({
  state: 'object',
  ui: 'object',
  serverAssetUrl: 'function',
  renderAvatar: 'function',
  openChatImage: 'function',
  openExternalUrl: 'function',
  decorateReply: 'function',
  appendYouTubePreview: 'function',
  decorateCommunityMessage: 'function',
  modernMessageAdded: 'function',
});

function docOf(view) {
  return view.document || view.ui.chatMessages?.ownerDocument || globalThis.document;
}

function el(doc, tag, className, text) {
  const node = doc.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function removePlaceholder(target) {
  for (const node of target?.querySelectorAll(':scope > .chat-empty') || []) node.remove();
}

function trimChatDom(view) {
  const target = view.ui.chatMessages;
  while (target && target.children.length > CHAT_LIST_LIMIT) target.firstElementChild.remove();
}

function scrollChatToBottom(view) {
  if (view.scrollPending) return;
  const target = view.ui.chatMessages;
  if (!target) return;
  view.scrollPending = true;
  const run = () => {
    view.scrollPending = false;
    target.scrollTop = target.scrollHeight;
  };
  const win = docOf(view)?.defaultView || globalThis.window;
  if (typeof win?.requestAnimationFrame === 'function') win.requestAnimationFrame(run);
  else setTimeout(run, 0);
}

// Placeholders are replaced by the first message rendered after them.
function appendPlaceholder(view, text) {
  const target = view.ui.chatMessages;
  if (!target) return;
  removePlaceholder(target);
  target.append(el(docOf(view), 'div', 'chat-empty', text));
}

function appendSystemMessage(view, text) {
  const target = view.ui.chatMessages;
  if (!target) return;
  removePlaceholder(target);
  target.append(el(docOf(view), 'div', 'chat-system', text));
  trimChatDom(view);
  scrollChatToBottom(view);
}

// ---- the welcome block

function activeGuild(state) {
  const id = Number(state.activeChat?.guildId) || Number(state.activeGuildId);
  return (state.social?.guilds || []).find((g) => Number(g?.id) === id) || null;
}

function chip(doc, className, iconName, text) {
  const node = el(doc, 'span', className);
  node.innerHTML = uiIcon(iconName);
  node.append(doc.createTextNode(text));
  return node;
}

function joinVoiceChip(doc, voice) {
  const button = el(doc, 'button', 'mr-welcome-chip voice');
  button.type = 'button';
  button.setAttribute('data-mr-welcome-voice', String(Number(voice.id) || 0));
  button.innerHTML = uiIcon('headphones');
  button.append(doc.createTextNode('Собраться в голосе'));
  button.insertAdjacentHTML('beforeend', uiIcon('arrow-right'));
  return button;
}

/** The member count and, when the guild has a voice channel, the button that opens it. */
function guildChips(doc, guild) {
  const chips = el(doc, 'div', 'mr-welcome-chips');
  const members = Array.isArray(guild?.members) ? guild.members.length : 0;
  chips.append(chip(doc, 'mr-welcome-chip', 'users', `${members} участников`));
  const voice = (Array.isArray(guild?.channels) ? guild.channels : []).find((c) => c?.kind === 'voice');
  if (voice) chips.append(joinVoiceChip(doc, voice));
  return chips;
}

/** The welcome block of the open conversation. */
function modernChatWelcome(view, current = view.state) {
  const doc = docOf(view);
  const chat = current.activeChat || {};
  const guildText = chat.kind === 'guild-text';
  const block = el(doc, 'div', 'mr-chat-welcome');
  const mark = el(doc, 'span', 'mr-welcome-mark');
  mark.innerHTML = uiIcon(guildText ? 'hash' : 'message');
  block.append(mark, el(doc, 'div', 'mr-eyebrow', guildText ? 'МЕСТО ДЛЯ СВОИХ' : 'ЛИЧНЫЙ РАЗГОВОР'));
  block.append(el(doc, 'h3', 'mr-welcome-title', guildText ? 'Здесь свои.' : (chat.name || 'Друг')));
  const text = el(doc, 'p', 'mr-welcome-text');
  if (guildText) {
    text.append('Делитесь моментами. Собирайтесь в голосе.', el(doc, 'br'), 'Просто будьте рядом.');
  } else {
    text.textContent = 'Начало вашей переписки.';
  }
  block.append(text);
  if (guildText) block.append(guildChips(doc, activeGuild(view.state)));
  return block;
}

function clearChat(view) {
  const target = view.ui.chatMessages;
  if (!target) return;
  target.replaceChildren();
  const { state } = view;
  if (state.activeChat?.kind && state.activeChat.kind !== 'none') {
    target.append(modernChatWelcome(view, state), el(docOf(view), 'div', 'mr-day-divider', 'История разговора'));
  }
}

// ---- message rows

function isOwn(state, record, marked) {
  if (marked) return true;
  if (record.from !== undefined && record.from !== null && state.selfId !== null && record.from === state.selfId) return true;
  const accountId = Number(state.account?.id) || 0;
  return accountId !== 0 && Number(record.fromUserId) === accountId;
}

function lastMessageRow(target) {
  const rows = target.querySelectorAll(':scope > .chat-message');
  return rows.length ? rows[rows.length - 1] : null;
}

function messageImage(view, imageUrl, name) {
  const image = el(docOf(view), 'img', 'chat-image');
  image.src = view.serverAssetUrl(imageUrl);
  image.alt = `Фото от ${name || 'друга'}`;
  image.loading = 'lazy';
  image.decoding = 'async';
  image.addEventListener('click', () => view.openChatImage(image.src, image.alt));
  // A picture that loads after the scroll pushes the end out of view; follow it when the list
  // was at its end before the picture took its room.
  image.addEventListener('load', () => {
    const target = view.ui.chatMessages;
    if (!target || !target.contains(image)) return;
    const gap = target.scrollHeight - target.scrollTop - target.clientHeight;
    if (gap <= image.clientHeight + 48) scrollChatToBottom(view);
  }, { once: true });
  return image;
}

function messageBody(view, record, label, date) {
  const doc = docOf(view);
  const body = el(doc, 'div', 'chat-body');
  const line = el(doc, 'div', 'chat-line');
  const time = el(doc, 'time', 'chat-time', formatTime(record.ts));
  time.dateTime = date.toISOString();
  time.title = fullDateTime(date);
  line.append(el(doc, 'span', 'chat-name', label), time);
  body.append(line);
  const text = typeof record.text === 'string' ? record.text : '';
  if (text) {
    // The text takes its own direction, so direction controls in it never reorder the row around it.
    const block = el(doc, 'div', 'chat-text');
    block.dir = 'auto';
    appendLinkifiedChatText(block, text, view.openExternalUrl);
    body.append(block);
  }
  return body;
}

function messageRow(view, record, own) {
  const { state } = view;
  const date = messageTimestamp(record.ts);
  const key = dayKey(date);
  const row = el(docOf(view), 'div', own ? 'chat-message own' : 'chat-message');
  row.dataset.dayKey = key;
  if (Number(record.id)) row.dataset.messageId = String(Number(record.id));
  const name = typeof record.name === 'string' && record.name ? record.name : '';
  const label = own ? `${name || state.account?.nickname || state.selfName || 'Я'} (ты)` : (name || 'Друг');
  const avatar = el(docOf(view), 'span', 'chat-avatar');
  // Tinted by the label the row shows, so one shown name has one colour in the conversation.
  view.renderAvatar(avatar, name || label, typeof record.avatar === 'string' ? record.avatar : '', label);
  const body = messageBody(view, record, label, date);
  const imageUrl = typeof record.imageUrl === 'string' ? record.imageUrl : '';
  if (imageUrl) body.append(messageImage(view, imageUrl, name));
  row.append(avatar, body);
  return { row, key, date };
}

function decorate(view, row, record) {
  view.decorateReply(row, record);
  view.appendYouTubePreview(row, record);
  view.decorateCommunityMessage(row, record);
}

/** Renders one record into `target` (the chat panel by default); returns its row. */
function renderChatMessage(view, record, target = view.ui.chatMessages, { own = false } = {}) {
  if (!target || !record || typeof record !== 'object') return null;
  removePlaceholder(target);
  const { row, key, date } = messageRow(view, record, isOwn(view.state, record, own));
  const last = lastMessageRow(target);
  if (!last || last.dataset.dayKey !== key) {
    target.append(el(docOf(view), 'div', 'mr-day-divider mr-message-day', longDayText(date)));
  }
  decorate(view, row, record);
  target.append(row);
  view.modernMessageAdded(row);
  if (target === view.ui.chatMessages) {
    trimChatDom(view);
    scrollChatToBottom(view);
  }
  return row;
}

/** The whole history replaces the list in one step. */
function renderChatHistory(view, records) {
  const target = view.ui.chatMessages;
  if (!target) return;
  const doc = docOf(view);
  const staging = doc.createElement('div');
  for (const record of Array.isArray(records) ? records : []) {
    if (record && typeof record === 'object') renderChatMessage(view, record, staging);
  }
  clearChat(view);
  const fragment = doc.createDocumentFragment();
  fragment.append(...staging.childNodes);
  target.append(fragment);
  trimChatDom(view);
  scrollChatToBottom(view);
}

/**
 * The message list's renderers. Throws a TypeError naming every missing binding (see `NEEDS`).
 */
export function createChatView(bindings) {
  requireBindings('chat view', bindings, NEEDS);
  const view = { ...bindings, scrollPending: false };
  return {
    clearChat: () => clearChat(view),
    appendPlaceholder: (text) => appendPlaceholder(view, text),
    appendSystemMessage: (text) => appendSystemMessage(view, text),
    renderChatMessage: (record, target, options) => renderChatMessage(view, record, target, options),
    renderChatHistory: (records) => renderChatHistory(view, records),
    trimChatDom: () => trimChatDom(view),
    scrollChatToBottom: () => scrollChatToBottom(view),
    modernChatWelcome: (current) => modernChatWelcome(view, current),
  };
}
