// Conversations: opening and closing a direct conversation or a guild text channel, loading its
// history, sending text and pictures, and the message pushes. A load sequence makes the newest open
// or close win over late history replies; messages shown while a history loads survive it.

import { createChatView } from './render.js';
import { initChatSearch } from './search.js';
import { initChatComposer, CHAT_TEXT_MAX } from './composer.js';
import { fileToChatImage, ChatImageError } from './image.js';
import { findGuild, findGuildAndChannel, guildChannels } from '../community/model.js';
import { findFriendOrPartner } from '../core/social-model.js';

const OPEN_SOCKET = 1;

function noop() {}

function asRecord(value) {
  return value && typeof value === 'object' && !Array.isArray(value) ? value : null;
}

function unreadMapFor(state, kind) {
  const key = kind === 'dm' ? 'unreadDms' : 'unreadChannels';
  if (!(state[key] instanceof Map)) state[key] = new Map();
  return state[key];
}

export function initChatUI(bindings) {
  const { state, ui } = bindings;
  const doc = bindings.document || globalThis.document;
  const apiRequest = bindings.apiRequest;
  const toast = bindings.toast || noop;
  const op = (name, fallback = noop) => (typeof bindings[name] === 'function' ? bindings[name] : fallback);
  const refreshSocial = (silent = true) => Promise.resolve(op('refreshSocial')(silent));

  if (!Number.isFinite(state.chatLoadSequence)) state.chatLoadSequence = 0;
  if (typeof state.imageBusy !== 'boolean') state.imageBusy = false;

  const search = initChatSearch({ state, ui, document: doc, wire: bindings.wire });
  const view = createChatView({ ...bindings, modernMessageAdded: search.modernMessageAdded });
  const composer = initChatComposer({
    ui, document: doc, wire: bindings.wire, onSend: sendChatMessage, onImage: sendChatImage,
  });

  // Records shown in the conversation since its history request started (see `showMessage`).
  let pendingLoad = null;

  // ---- unread marks; the alert module replaces these with its own rules when it is there

  function isConversationVisible(kind, id) {
    const chat = state.activeChat || {};
    const open = state.contentView === 'text' && Number(chat.id) === Number(id)
      && ((kind === 'dm' && chat.kind === 'dm') || (kind !== 'dm' && chat.kind === 'guild-text'));
    return open && doc.visibilityState !== 'hidden' && (typeof doc.hasFocus !== 'function' || doc.hasFocus());
  }

  function markConversationUnread(kind, id) {
    const map = unreadMapFor(state, kind);
    const key = Number(id);
    map.set(key, (Number(map.get(key)) || 0) + 1);
    op('renderSocial')();
  }

  function clearConversationUnread(kind, id) {
    unreadMapFor(state, kind).delete(Number(id));
  }

  const unread = {
    visible: op('isConversationVisible', isConversationVisible),
    mark: op('markConversationUnread', markConversationUnread),
    clear: op('clearConversationUnread', clearConversationUnread),
    notify: op('notifyIncomingMessage'),
  };

  // ---- connection and composer

  function isOnline() {
    return Boolean(state.wasOnline) && state.ws?.readyState === OPEN_SOCKET;
  }

  function openChannel() {
    const chat = state.activeChat || {};
    return chat.kind === 'guild-text' ? findGuildAndChannel(state.social, chat.id)?.channel || null : null;
  }

  function setChatComposerEnabled(enabled) {
    const allowed = Boolean(enabled) && openChannel()?.canWrite !== false && isOnline();
    if (ui.chatInput) ui.chatInput.disabled = !allowed;
    if (ui.sendChatBtn) ui.sendChatBtn.disabled = !allowed;
    if (ui.attachImageBtn) ui.attachImageBtn.disabled = !allowed || state.imageBusy;
    if (!allowed) composer.closeEmojiPicker();
  }

  // ---- opening and closing

  function raiseSequence() {
    state.chatLoadSequence += 1;
    pendingLoad = null;
    return state.chatLoadSequence;
  }

  function setChatHeader(label, title) {
    if (ui.chatContextLabel) ui.chatContextLabel.textContent = label;
    if (ui.chatRoomName) ui.chatRoomName.textContent = title;
  }

  /** Renders a record into the open conversation and remembers it for a history still loading. */
  function showMessage(record, own) {
    if (pendingLoad && pendingLoad.sequence === state.chatLoadSequence) pendingLoad.records.push({ record, own });
    return view.renderChatMessage(record, ui.chatMessages, { own });
  }

  async function loadHistory(sequence, path, emptyText, fallback) {
    const session = state.sessionToken;
    pendingLoad = { sequence, records: [] };
    const stale = () => sequence !== state.chatLoadSequence || !state.authenticated || state.sessionToken !== session;
    try {
      const reply = await apiRequest(path);
      if (stale()) return;
      const history = Array.isArray(reply?.messages) ? reply.messages.filter(asRecord) : [];
      const shown = pendingLoad?.sequence === sequence ? pendingLoad.records : [];
      pendingLoad = null;
      view.renderChatHistory(history);
      // Messages that arrived while the request ran are newer than the history: keep them.
      const known = new Set(history.map((r) => Number(r.id)).filter(Boolean));
      for (const { record, own } of shown) {
        if (!known.has(Number(record.id))) view.renderChatMessage(record, ui.chatMessages, { own });
      }
      if (!history.length && !shown.length) view.appendPlaceholder(emptyText);
    } catch (error) {
      if (stale()) return;
      if (error?.authRequired) op('handleExpiredSession')();
      else toast(error?.message || fallback);
    } finally {
      if (pendingLoad?.sequence === sequence) pendingLoad = null;
    }
  }

  function enterConversation(chat, { label, title, loadingText }) {
    const sequence = raiseSequence();
    search.resetModernChatSearch();
    const previous = state.activeChat || {};
    const same = previous.kind === chat.kind && Number(previous.id) === Number(chat.id)
      && Boolean(ui.chatMessages?.querySelector('.chat-message'));
    state.activeChat = chat;
    op('setContentView')('text');
    unread.clear(chat.kind === 'dm' ? 'dm' : 'channel', chat.id);
    setChatHeader(label, title);
    if (!same) {
      view.clearChat();
      view.appendPlaceholder(loadingText);
    }
    setChatComposerEnabled(true);
    op('renderSocial')();
    return sequence;
  }

  /** Opens the direct conversation with a friend or conversation partner. */
  function openDm(userId) {
    const id = Number(userId);
    const partner = findFriendOrPartner(state.social, id);
    if (!partner) {
      raiseSequence();
      return Promise.resolve();
    }
    const name = partner.nickname || 'Друг';
    const sequence = enterConversation({ kind: 'dm', id, name }, {
      label: 'ЛИЧНЫЕ СООБЩЕНИЯ', title: `@ ${name}`, loadingText: 'Загружаем переписку…',
    });
    return loadHistory(sequence, `/api/dm/${id}`, 'Напишите первое сообщение.', 'Не удалось открыть личные сообщения');
  }

  /** Opens a text channel of the active guild. */
  function openGuildTextChannel(channelId) {
    const id = Number(channelId);
    const guild = findGuild(state.social, state.activeGuildId);
    const channel = guildChannels(guild).find((c) => c.kind === 'text' && Number(c.id) === id);
    if (!channel) {
      raiseSequence();
      return Promise.resolve();
    }
    const sequence = enterConversation({ kind: 'guild-text', id, name: channel.name || '', guildId: Number(guild.id) }, {
      label: String(guild.name || '').toLocaleUpperCase('ru'), title: `# ${channel.name || ''}`, loadingText: 'Загружаем канал…',
    });
    return loadHistory(sequence, `/api/channels/${id}/messages`, 'Начните разговор — здесь пока тихо.', 'Не удалось открыть текстовый канал');
  }

  /** Forgets the open conversation without changing the view (a history still loading is dropped). */
  function clearActiveChat() {
    raiseSequence();
    state.activeChat = { kind: 'none', id: 0, name: '' };
    setChatComposerEnabled(false);
  }

  function closeChatContext() {
    clearActiveChat();
    op('setContentView')('friends');
    setChatHeader('СООБЩЕНИЯ', 'Выбери друга или текстовый канал');
    view.clearChat();
    view.appendPlaceholder('Выбери друга или текстовый канал слева.');
    op('renderSocial')();
  }

  // ---- sending

  const sameChat = (chat) => state.activeChat?.kind === chat.kind && Number(state.activeChat.id) === Number(chat.id);

  function sendPath(chat) {
    return chat.kind === 'dm' ? `/api/dm/${Number(chat.id)}` : `/api/channels/${Number(chat.id)}/messages`;
  }

  async function postMessage(chat, body, reply) {
    const result = await apiRequest(sendPath(chat), { method: 'POST', body: { ...body, ...op('replyPayload', () => ({}))(reply) } });
    // A channel message comes back as its push; a direct one only in this reply.
    if (chat.kind === 'dm' && sameChat(chat) && asRecord(result?.message)) showMessage(result.message, true);
    op('completeReply')(reply);
    if (chat.kind === 'dm') refreshSocial(true);
  }

  async function sendChatMessage() {
    if (!isOnline() || !state.activeChat || state.activeChat.kind === 'none' || !ui.chatInput) return;
    const chat = { ...state.activeChat };
    const reply = op('captureReply')();
    const text = ui.chatInput.value.trim().slice(0, CHAT_TEXT_MAX);
    if (!text) return;
    ui.chatInput.value = '';
    composer.resize();
    try {
      await postMessage(chat, { text }, reply);
    } catch (error) {
      if (sameChat(chat) && !ui.chatInput.value) {
        ui.chatInput.value = text;
        composer.resize();
      }
      toast(error?.message || 'Не удалось отправить сообщение');
    }
    if (sameChat(chat)) ui.chatInput.focus();
  }

  async function sendChatImage(file) {
    if (!isOnline() || !state.activeChat || state.activeChat.kind === 'none' || !file || state.imageBusy) return;
    const chat = { ...state.activeChat };
    const reply = op('captureReply')();
    state.imageBusy = true;
    if (ui.attachImageBtn) ui.attachImageBtn.disabled = true;
    toast('Подготавливаю фотографию…');
    try {
      const image = await fileToChatImage(file);
      await postMessage(chat, { image }, reply);
    } catch (error) {
      const shown = error instanceof ChatImageError || error?.name === 'RequestFailure';
      toast((shown && error.message) || 'Не удалось отправить фотографию');
    } finally {
      state.imageBusy = false;
      setChatComposerEnabled(state.activeChat?.kind !== 'none');
      if (ui.chatImageInput) ui.chatImageInput.value = '';
    }
  }

  // ---- pushes

  async function handleDmMessage(message) {
    const record = asRecord(message?.message);
    if (!record) return;
    // The sender may be a new conversation partner: the snapshot has to know them first.
    await refreshSocial(true);
    const partnerId = Number(record.fromUserId) || 0;
    const chat = state.activeChat || {};
    if (chat.kind === 'dm' && Number(chat.id) === partnerId) showMessage(record, false);
    if (partnerId && !unread.visible('dm', partnerId)) {
      unread.mark('dm', partnerId);
      const friend = findFriendOrPartner(state.social, partnerId);
      unread.notify({ kind: 'dm', id: partnerId, name: record.name || friend?.nickname || 'Друг', record });
    }
  }

  function handleGuildMessage(message) {
    const record = asRecord(message?.message);
    if (!record) return;
    op('passGuildMessage')(record);
    const accountId = Number(state.account?.id) || 0;
    const own = accountId !== 0 && Number(record.fromUserId) === accountId;
    const channelId = Number(record.channelId) || 0;
    const chat = state.activeChat || {};
    if (chat.kind === 'guild-text' && Number(chat.id) === channelId) showMessage(record, own);
    if (!own && channelId && !unread.visible('channel', channelId)) {
      unread.mark('channel', channelId);
      const found = findGuildAndChannel(state.social, channelId);
      unread.notify({
        kind: 'channel',
        id: channelId,
        guildId: Number(found?.guild?.id || record.guildId) || 0,
        name: record.name || 'Участник',
        guildName: found?.guild?.name || record.guildName || 'Сервер',
        channelName: found?.channel?.name || record.channelName || 'чат',
        record,
      });
    }
  }

  function handleRoomChatMessage(message) {
    const record = asRecord(message?.message) || asRecord(message);
    if (record) view.renderChatMessage(record, ui.chatMessages);
  }

  if (bindings.wire !== false) {
    setChatComposerEnabled(false);
    ui.chatMessages?.addEventListener('click', (event) => {
      if (event.target?.closest?.('[data-mr-welcome-voice]')) op('closeModernDrawers')();
    });
  }

  return {
    openDm,
    openGuildTextChannel,
    closeChatContext,
    clearActiveChat,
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
    sendChatMessage,
    sendChatImage,
    fileToChatImage,
    setChatComposerEnabled,
    handleDmMessage,
    handleGuildMessage,
    handleRoomChatMessage,
  };
}
