// The chat panel's message list: message rows with day dividers, the welcome block, placeholders and
// system lines, the element cap and the coalesced scroll. Every user text goes in as a text node.

import { uiIcon } from '../icons.js';
import { dayKey, formatTime, fullDateTime, longDayText, messageTimestamp } from '../utils/dates.js';
import { paintAvatar } from '../utils/avatar-paint.js';

export const CHAT_LIST_LIMIT = 160;

function noop() {}

export function createChatView(bindings) {
  const { state, ui } = bindings;
  const doc = () => bindings.document || ui.chatMessages?.ownerDocument || globalThis.document;
  const win = () => doc()?.defaultView || globalThis.window;
  const op = (name) => (typeof bindings[name] === 'function' ? bindings[name] : noop);
  const assetUrl = bindings.serverAssetUrl || ((path) => path);
  const renderAvatar = typeof bindings.renderAvatar === 'function'
    ? bindings.renderAvatar
    : (el, name, picture, key) => paintAvatar(el, name, picture, key, assetUrl);
  let scrollPending = false;

  function el(tag, className, text) {
    const node = doc().createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function list() {
    return ui.chatMessages;
  }

  function removePlaceholder(target = list()) {
    for (const node of target?.querySelectorAll(':scope > .chat-empty') || []) node.remove();
  }

  function trimChatDom() {
    const target = list();
    while (target && target.children.length > CHAT_LIST_LIMIT) target.firstElementChild.remove();
  }

  function scrollChatToBottom() {
    if (scrollPending) return;
    const target = list();
    if (!target) return;
    scrollPending = true;
    const run = () => {
      scrollPending = false;
      target.scrollTop = target.scrollHeight;
    };
    const w = win();
    if (typeof w?.requestAnimationFrame === 'function') w.requestAnimationFrame(run);
    else setTimeout(run, 0);
  }

  // Placeholders are replaced by the first message rendered after them.
  function appendPlaceholder(text) {
    const target = list();
    if (!target) return;
    removePlaceholder(target);
    target.append(el('div', 'chat-empty', text));
  }

  function appendSystemMessage(text) {
    const target = list();
    if (!target) return;
    removePlaceholder(target);
    target.append(el('div', 'chat-system', text));
    trimChatDom();
    scrollChatToBottom();
  }

  function activeGuild() {
    const id = Number(state.activeChat?.guildId) || Number(state.activeGuildId);
    return (state.social?.guilds || []).find((g) => Number(g?.id) === id) || null;
  }

  function chip(className, iconName, text) {
    const node = el('span', className);
    node.innerHTML = uiIcon(iconName);
    node.append(doc().createTextNode(text));
    return node;
  }

  /** The welcome block of the open conversation. */
  function modernChatWelcome(current = state) {
    const chat = current.activeChat || {};
    const guildText = chat.kind === 'guild-text';
    const block = el('div', 'mr-chat-welcome');
    const mark = el('span', 'mr-welcome-mark');
    mark.innerHTML = uiIcon(guildText ? 'hash' : 'message');
    block.append(mark, el('div', 'mr-eyebrow', guildText ? 'МЕСТО ДЛЯ СВОИХ' : 'ЛИЧНЫЙ РАЗГОВОР'));
    block.append(el('h3', 'mr-welcome-title', guildText ? 'Здесь свои.' : (chat.name || 'Друг')));
    const text = el('p', 'mr-welcome-text');
    if (guildText) {
      text.append('Делитесь моментами. Собирайтесь в голосе.', el('br'), 'Просто будьте рядом.');
    } else {
      text.textContent = 'Начало вашей переписки.';
    }
    block.append(text);
    if (guildText) {
      const guild = activeGuild();
      const chips = el('div', 'mr-welcome-chips');
      const members = Array.isArray(guild?.members) ? guild.members.length : 0;
      chips.append(chip('mr-welcome-chip', 'users', `${members} участников`));
      const voice = (Array.isArray(guild?.channels) ? guild.channels : []).find((c) => c?.kind === 'voice');
      if (voice) {
        const button = el('button', 'mr-welcome-chip voice');
        button.type = 'button';
        button.setAttribute('data-mr-welcome-voice', String(Number(voice.id) || 0));
        button.innerHTML = uiIcon('headphones');
        button.append(doc().createTextNode('Собраться в голосе'));
        button.insertAdjacentHTML('beforeend', uiIcon('arrow-right'));
        chips.append(button);
      }
      block.append(chips);
    }
    return block;
  }

  function clearChat() {
    const target = list();
    if (!target) return;
    target.replaceChildren();
    if (state.activeChat?.kind && state.activeChat.kind !== 'none') {
      target.append(modernChatWelcome(state), el('div', 'mr-day-divider', 'История разговора'));
    }
  }

  function isOwn(record, marked) {
    if (marked) return true;
    if (record.from !== undefined && record.from !== null && state.selfId !== null && record.from === state.selfId) return true;
    const accountId = Number(state.account?.id) || 0;
    return accountId !== 0 && Number(record.fromUserId) === accountId;
  }

  function lastMessageRow(target) {
    const rows = target.querySelectorAll(':scope > .chat-message');
    return rows.length ? rows[rows.length - 1] : null;
  }

  function messageRow(record, own) {
    const date = messageTimestamp(record.ts);
    const key = dayKey(date);
    const row = el('div', own ? 'chat-message own' : 'chat-message');
    row.dataset.dayKey = key;
    if (Number(record.id)) row.dataset.messageId = String(Number(record.id));
    const name = typeof record.name === 'string' && record.name ? record.name : '';
    const label = own ? `${name || state.account?.nickname || state.selfName || 'Я'} (ты)` : (name || 'Друг');
    const avatar = el('span', 'chat-avatar');
    // Tinted by the label the row shows, so one shown name has one colour in the conversation.
    renderAvatar(avatar, name || label, typeof record.avatar === 'string' ? record.avatar : '', label);
    const body = el('div', 'chat-body');
    const line = el('div', 'chat-line');
    const time = el('time', 'chat-time', formatTime(record.ts));
    time.dateTime = date.toISOString();
    time.title = fullDateTime(date);
    line.append(el('span', 'chat-name', label), time);
    body.append(line);
    const text = typeof record.text === 'string' ? record.text : '';
    if (text) {
      const block = el('div', 'chat-text');
      if (typeof bindings.appendLinkifiedChatText === 'function') bindings.appendLinkifiedChatText(block, text);
      else block.textContent = text;
      body.append(block);
    }
    const imageUrl = typeof record.imageUrl === 'string' ? record.imageUrl : '';
    if (imageUrl) {
      const image = el('img', 'chat-image');
      image.src = assetUrl(imageUrl);
      image.alt = `Фото от ${name || 'друга'}`;
      image.loading = 'lazy';
      image.decoding = 'async';
      image.addEventListener('click', () => op('openChatImage')(image.src, image.alt));
      // A picture that loads after the scroll pushes the end out of view; follow it when the list
      // was at its end before the picture took its room.
      image.addEventListener('load', () => {
        const target = list();
        if (!target || !target.contains(image)) return;
        const gap = target.scrollHeight - target.scrollTop - target.clientHeight;
        if (gap <= image.clientHeight + 48) scrollChatToBottom();
      }, { once: true });
      body.append(image);
    }
    row.append(avatar, body);
    return { row, key, date };
  }

  function decorate(row, record) {
    op('decorateReply')(row, record);
    if (op('isOrdinaryChat')() !== false) op('appendYouTubePreview')(row, record);
    op('decorateCommunityMessage')(row, record);
  }

  /** Renders one record into `target` (the chat panel by default); returns its row. */
  function renderChatMessage(record, target = list(), { own = false } = {}) {
    if (!target || !record || typeof record !== 'object') return null;
    removePlaceholder(target);
    const { row, key, date } = messageRow(record, isOwn(record, own));
    const last = lastMessageRow(target);
    if (!last || last.dataset.dayKey !== key) {
      target.append(el('div', 'mr-day-divider mr-message-day', longDayText(date)));
    }
    decorate(row, record);
    target.append(row);
    op('modernMessageAdded')(row);
    if (target === list()) {
      trimChatDom();
      scrollChatToBottom();
    }
    return row;
  }

  /** The whole history replaces the list in one step. */
  function renderChatHistory(records) {
    const target = list();
    if (!target) return;
    const staging = doc().createElement('div');
    for (const record of Array.isArray(records) ? records : []) {
      if (record && typeof record === 'object') renderChatMessage(record, staging);
    }
    clearChat();
    const fragment = doc().createDocumentFragment();
    fragment.append(...staging.childNodes);
    target.append(fragment);
    trimChatDom();
    scrollChatToBottom();
  }

  return {
    clearChat,
    appendPlaceholder,
    appendSystemMessage,
    renderChatMessage,
    renderChatHistory,
    trimChatDom,
    scrollChatToBottom,
    modernChatWelcome,
  };
}
