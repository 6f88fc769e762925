// Conversations: opening and closing a direct conversation or a guild text channel, loading its
// history, sending text and pictures, and the message pushes. A load sequence makes the newest open
// or close win over late history replies; messages shown while a history loads survive it.

import { createChatView } from './render.js';
import { openExternalUrl } from './chat-links.js';
import { initChatSearch } from './search.js';
import { initChatComposer, CHAT_TEXT_MAX } from './composer.js';
import { fileToChatImage, ChatImageError } from './image.js';
import { findGuild, findGuildAndChannel, guildChannels } from '../community/model.js';
import { findFriendOrPartner } from '../core/social-model.js';
import { requireBindings } from '../utils/bindings.js';

const OPEN_SOCKET = 1;

// What `initChatUI` needs, by kind. Operations of features not built yet come from the declared
// table, so they are always there. `document` and `wire` are optional.
const NEEDS = Object.freeze({
  state: 'object',
  ui: 'object',
  apiRequest: 'function',
  toast: 'function',
  serverAssetUrl: 'function',
  refreshSocial: 'function',
  renderSocial: 'function',
  renderAvatar: 'function',
  setContentView: 'function',
  closeModernDrawers: 'function',
  handleExpiredSession: 'function',
  openChatImage: 'function',
  captureReply: 'function',
  replyPayload: 'function',
  completeReply: 'function',
  decorateReply: 'function',
  appendYouTubePreview: 'function',
  decorateCommunityMessage: 'function',
  passGuildMessage: 'function',
  isConversationVisible: 'function',
  markConversationUnread: 'function',
  clearConversationUnread: 'function',
  notifyIncomingMessage: 'function',
});

function asRecord(value) {
  return value && typeof value === 'object' && !Array.isArray(value) ? value : null;
}

function refreshSocial(ctx) {
  return Promise.resolve(ctx.ops.refreshSocial(true));
}

// ---- connection and composer

function isOnline(state) {
  return Boolean(state.wasOnline) && state.ws?.readyState === OPEN_SOCKET;
}

function openChannel(state) {
  const chat = state.activeChat || {};
  return chat.kind === 'guild-text' ? findGuildAndChannel(state.social, chat.id)?.channel || null : null;
}

function setChatComposerEnabled(ctx, enabled) {
  const { state, ui } = ctx;
  const allowed = Boolean(enabled) && openChannel(state)?.canWrite !== false && isOnline(state);
  if (ui.chatInput) ui.chatInput.disabled = !allowed;
  if (ui.sendChatBtn) ui.sendChatBtn.disabled = !allowed;
  if (ui.attachImageBtn) ui.attachImageBtn.disabled = !allowed || state.imageBusy;
  if (!allowed) ctx.composer.closeEmojiPicker();
}

// ---- opening and closing

function raiseSequence(ctx) {
  ctx.state.chatLoadSequence += 1;
  ctx.pendingLoad = null;
  return ctx.state.chatLoadSequence;
}

function setChatHeader(ui, label, title) {
  if (ui.chatContextLabel) ui.chatContextLabel.textContent = label;
  if (ui.chatRoomName) ui.chatRoomName.textContent = title;
}

/** Renders a record into the open conversation and remembers it for a history still loading. */
function showMessage(ctx, record, own) {
  const pending = ctx.pendingLoad;
  if (pending && pending.sequence === ctx.state.chatLoadSequence) pending.records.push({ record, own });
  return ctx.view.renderChatMessage(record, ctx.ui.chatMessages, { own });
}

function showHistory(ctx, sequence, reply, emptyText) {
  const history = Array.isArray(reply?.messages) ? reply.messages.filter(asRecord) : [];
  const shown = ctx.pendingLoad?.sequence === sequence ? ctx.pendingLoad.records : [];
  ctx.pendingLoad = null;
  ctx.view.renderChatHistory(history);
  // Messages that arrived while the request ran are newer than the history: keep them.
  const known = new Set(history.map((r) => Number(r.id)).filter(Boolean));
  for (const { record, own } of shown) {
    if (!known.has(Number(record.id))) ctx.view.renderChatMessage(record, ctx.ui.chatMessages, { own });
  }
  if (!history.length && !shown.length) ctx.view.appendPlaceholder(emptyText);
}

async function loadHistory(ctx, sequence, path, emptyText, fallback) {
  const { state } = ctx;
  const session = state.sessionToken;
  ctx.pendingLoad = { sequence, records: [] };
  const stale = () => sequence !== state.chatLoadSequence || !state.authenticated || state.sessionToken !== session;
  try {
    const reply = await ctx.ops.apiRequest(path);
    if (!stale()) showHistory(ctx, sequence, reply, emptyText);
  } catch (error) {
    if (stale()) return;
    if (error?.authRequired) ctx.ops.handleExpiredSession();
    else ctx.ops.toast(error?.message || fallback);
  } finally {
    if (ctx.pendingLoad?.sequence === sequence) ctx.pendingLoad = null;
  }
}

function enterConversation(ctx, chat, { label, title, loadingText }) {
  const { state, ui } = ctx;
  const sequence = raiseSequence(ctx);
  ctx.search.resetModernChatSearch();
  const previous = state.activeChat || {};
  const same = previous.kind === chat.kind && Number(previous.id) === Number(chat.id)
    && Boolean(ui.chatMessages?.querySelector('.chat-message'));
  state.activeChat = chat;
  ctx.ops.setContentView('text');
  ctx.ops.clearConversationUnread(chat.kind === 'dm' ? 'dm' : 'channel', chat.id);
  setChatHeader(ui, label, title);
  if (!same) {
    ctx.view.clearChat();
    ctx.view.appendPlaceholder(loadingText);
  }
  setChatComposerEnabled(ctx, true);
  ctx.ops.renderSocial();
  return sequence;
}

/** Opens the direct conversation with a friend or conversation partner. */
function openDm(ctx, userId) {
  const id = Number(userId);
  const partner = findFriendOrPartner(ctx.state.social, id);
  if (!partner) {
    raiseSequence(ctx);
    return Promise.resolve();
  }
  const name = partner.nickname || 'Друг';
  const sequence = enterConversation(ctx, { kind: 'dm', id, name }, {
    label: 'ЛИЧНЫЕ СООБЩЕНИЯ', title: `@ ${name}`, loadingText: 'Загружаем переписку…',
  });
  return loadHistory(ctx, sequence, `/api/dm/${id}`, 'Напишите первое сообщение.', 'Не удалось открыть личные сообщения');
}

/** Opens a text channel of the active guild. */
function openGuildTextChannel(ctx, channelId) {
  const id = Number(channelId);
  const guild = findGuild(ctx.state.social, ctx.state.activeGuildId);
  const channel = guildChannels(guild).find((c) => c.kind === 'text' && Number(c.id) === id);
  if (!channel) {
    raiseSequence(ctx);
    return Promise.resolve();
  }
  const sequence = enterConversation(ctx, { kind: 'guild-text', id, name: channel.name || '', guildId: Number(guild.id) }, {
    label: String(guild.name || '').toLocaleUpperCase('ru'), title: `# ${channel.name || ''}`, loadingText: 'Загружаем канал…',
  });
  return loadHistory(ctx, sequence, `/api/channels/${id}/messages`, 'Начните разговор — здесь пока тихо.', 'Не удалось открыть текстовый канал');
}

/** Forgets the open conversation without changing the view (a history still loading is dropped). */
function clearActiveChat(ctx) {
  raiseSequence(ctx);
  ctx.state.activeChat = { kind: 'none', id: 0, name: '' };
  setChatComposerEnabled(ctx, false);
}

function closeChatContext(ctx) {
  clearActiveChat(ctx);
  ctx.ops.setContentView('friends');
  setChatHeader(ctx.ui, 'СООБЩЕНИЯ', 'Выбери друга или текстовый канал');
  ctx.view.clearChat();
  ctx.view.appendPlaceholder('Выбери друга или текстовый канал слева.');
  ctx.ops.renderSocial();
}

// ---- sending

function sameChat(state, chat) {
  return state.activeChat?.kind === chat.kind && Number(state.activeChat.id) === Number(chat.id);
}

function canSend(state) {
  return isOnline(state) && Boolean(state.activeChat) && state.activeChat.kind !== 'none';
}

function sendPath(chat) {
  return chat.kind === 'dm' ? `/api/dm/${Number(chat.id)}` : `/api/channels/${Number(chat.id)}/messages`;
}

async function postMessage(ctx, chat, body, reply) {
  const result = await ctx.ops.apiRequest(sendPath(chat), { method: 'POST', body: { ...body, ...ctx.ops.replyPayload(reply) } });
  // A channel message comes back as its push; a direct one only in this reply.
  if (chat.kind === 'dm' && sameChat(ctx.state, chat) && asRecord(result?.message)) showMessage(ctx, result.message, true);
  ctx.ops.completeReply(reply);
  if (chat.kind === 'dm') refreshSocial(ctx);
}

async function sendChatMessage(ctx) {
  const { state, ui } = ctx;
  if (!canSend(state) || !ui.chatInput) return;
  const chat = { ...state.activeChat };
  const reply = ctx.ops.captureReply();
  const text = ui.chatInput.value.trim().slice(0, CHAT_TEXT_MAX);
  if (!text) return;
  ui.chatInput.value = '';
  ctx.composer.resize();
  try {
    await postMessage(ctx, chat, { text }, reply);
  } catch (error) {
    if (sameChat(state, chat) && !ui.chatInput.value) {
      ui.chatInput.value = text;
      ctx.composer.resize();
    }
    ctx.ops.toast(error?.message || 'Не удалось отправить сообщение');
  }
  if (sameChat(state, chat)) ui.chatInput.focus();
}

async function sendChatImage(ctx, file) {
  const { state, ui } = ctx;
  if (!canSend(state) || !file || state.imageBusy) return;
  const chat = { ...state.activeChat };
  const reply = ctx.ops.captureReply();
  state.imageBusy = true;
  if (ui.attachImageBtn) ui.attachImageBtn.disabled = true;
  ctx.ops.toast('Подготавливаю фотографию…');
  try {
    const image = await fileToChatImage(file);
    await postMessage(ctx, chat, { image }, reply);
  } catch (error) {
    const shown = error instanceof ChatImageError || error?.name === 'RequestFailure';
    ctx.ops.toast((shown && error.message) || 'Не удалось отправить фотографию');
  } finally {
    state.imageBusy = false;
    setChatComposerEnabled(ctx, state.activeChat?.kind !== 'none');
    if (ui.chatImageInput) ui.chatImageInput.value = '';
  }
}

// ---- pushes

async function handleDmMessage(ctx, message) {
  const record = asRecord(message?.message);
  if (!record) return;
  // The sender may be a new conversation partner: the snapshot has to know them first.
  await refreshSocial(ctx);
  const { state, ops } = ctx;
  const partnerId = Number(record.fromUserId) || 0;
  const chat = state.activeChat || {};
  if (chat.kind === 'dm' && Number(chat.id) === partnerId) showMessage(ctx, record, false);
  if (partnerId && !ops.isConversationVisible('dm', partnerId)) {
    ops.markConversationUnread('dm', partnerId);
    const friend = findFriendOrPartner(state.social, partnerId);
    ops.notifyIncomingMessage({ kind: 'dm', id: partnerId, name: record.name || friend?.nickname || 'Друг', record });
  }
}

function channelAlert(social, channelId, record) {
  const found = findGuildAndChannel(social, channelId);
  return {
    kind: 'channel',
    id: channelId,
    guildId: Number(found?.guild?.id || record.guildId) || 0,
    name: record.name || 'Участник',
    guildName: found?.guild?.name || record.guildName || 'Сервер',
    channelName: found?.channel?.name || record.channelName || 'чат',
    record,
  };
}

function handleGuildMessage(ctx, message) {
  const record = asRecord(message?.message);
  if (!record) return;
  const { state, ops } = ctx;
  ops.passGuildMessage(record);
  const accountId = Number(state.account?.id) || 0;
  const own = accountId !== 0 && Number(record.fromUserId) === accountId;
  const channelId = Number(record.channelId) || 0;
  const chat = state.activeChat || {};
  if (chat.kind === 'guild-text' && Number(chat.id) === channelId) showMessage(ctx, record, own);
  if (!own && channelId && !ops.isConversationVisible('channel', channelId)) {
    ops.markConversationUnread('channel', channelId);
    ops.notifyIncomingMessage(channelAlert(state.social, channelId, record));
  }
}

function handleRoomChatMessage(ctx, message) {
  const record = asRecord(message?.message) || asRecord(message);
  if (record) ctx.view.renderChatMessage(record, ctx.ui.chatMessages);
}

// ---- start

function checkBindings(bindings) {
  requireBindings('chat', bindings, NEEDS);
}

/** The view, search and composer of one conversations module, sharing its context. */
function createParts(ctx, bindings) {
  const { state, ui, doc } = ctx;
  ctx.search = initChatSearch({ state, ui, document: doc, wire: bindings.wire });
  ctx.view = createChatView({
    state, ui, document: bindings.document,
    serverAssetUrl: bindings.serverAssetUrl,
    renderAvatar: bindings.renderAvatar,
    openChatImage: bindings.openChatImage,
    openExternalUrl: (url) => openExternalUrl(url, { toast: bindings.toast }),
    decorateReply: bindings.decorateReply,
    appendYouTubePreview: bindings.appendYouTubePreview,
    decorateCommunityMessage: bindings.decorateCommunityMessage,
    modernMessageAdded: ctx.search.modernMessageAdded,
  });
  ctx.composer = initChatComposer({
    ui, document: doc, wire: bindings.wire,
    onSend: () => sendChatMessage(ctx),
    onImage: (file) => sendChatImage(ctx, file),
  });
}

/**
 * Starts the conversations module. Throws a TypeError naming every missing binding (see `NEEDS`);
 * `document` defaults to the page's, and `wire: false` leaves the controls unwired (tests).
 */
export function initChatUI(bindings) {
  checkBindings(bindings);
  const { state, ui } = bindings;
  if (!Number.isFinite(state.chatLoadSequence)) state.chatLoadSequence = 0;
  if (typeof state.imageBusy !== 'boolean') state.imageBusy = false;
  const ctx = {
    state, ui, ops: bindings, doc: bindings.document || globalThis.document,
    // Records shown in the conversation since its history request started (see `showMessage`).
    pendingLoad: null,
    search: null, view: null, composer: null,
  };
  createParts(ctx, bindings);

  if (bindings.wire !== false) {
    setChatComposerEnabled(ctx, false);
    ui.chatMessages?.addEventListener('click', (event) => {
      if (event.target?.closest?.('[data-mr-welcome-voice]')) bindings.closeModernDrawers();
    });
  }

  const { view, search, composer } = ctx;
  return {
    openDm: (userId) => openDm(ctx, userId),
    openGuildTextChannel: (channelId) => openGuildTextChannel(ctx, channelId),
    closeChatContext: () => closeChatContext(ctx),
    clearActiveChat: () => clearActiveChat(ctx),
    renderChatHistory: view.renderChatHistory,
    renderChatMessage: view.renderChatMessage,
    appendSystemMessage: view.appendSystemMessage,
    clearChat: view.clearChat,
    trimChatDom: view.trimChatDom,
    scrollChatToBottom: view.scrollChatToBottom,
    modernChatWelcome: view.modernChatWelcome,
    modernMessageAdded: search.modernMessageAdded,
    resetModernChatSearch: search.resetModernChatSearch,
    openChatSearch: search.openSearch,
    closeEmojiPicker: composer.closeEmojiPicker,
    sendChatMessage: () => sendChatMessage(ctx),
    sendChatImage: (file) => sendChatImage(ctx, file),
    fileToChatImage,
    setChatComposerEnabled: (enabled) => setChatComposerEnabled(ctx, enabled),
    handleDmMessage: (message) => handleDmMessage(ctx, message),
    handleGuildMessage: (message) => handleGuildMessage(ctx, message),
    handleRoomChatMessage: (message) => handleRoomChatMessage(ctx, message),
  };
}
