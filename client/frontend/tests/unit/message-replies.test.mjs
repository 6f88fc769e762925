// Replies on the real markup, driven through the real conversations module: the pending reply as the
// send token, context changes, quotes that follow the list, deletions, and the action bar's reply.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadIndexPage, flushMicrotasks } from './page-fixture.mjs';
import { buildUi, createInitialState } from '../../core/shared.js';
import { initChatUI } from '../../chat/chat-ui.js';
import { initMessageReplies } from '../../message-replies.js';
import { addMessageActions } from '../../message-actions.js';
import { createMessageDecoration } from '../../community/message-decoration.js';
import {
  conversationKey, cutText, isOrdinaryChat, pendingReplyFor, quoteView, replyPayload,
} from '../../chat/reply-model.js';

const ME = 1;
const ANNA = 2;
const BORIS = 3;

function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => { resolve = res; reject = rej; });
  return { promise, resolve, reject };
}

function snapshot() {
  return {
    friends: [{ id: ANNA, nickname: 'Анна' }, { id: BORIS, nickname: 'Борис' }],
    conversations: [],
    guilds: [{
      id: 10, name: 'Наша компания', members: [{ id: ME }, { id: ANNA }],
      channels: [{ id: 20, kind: 'text', name: 'general' }, { id: 23, kind: 'text', name: 'лента', feedEnabled: true }],
    }],
  };
}

// The page's chat module with the real replies, action bar and decoration; every other feature idle.
function setup() {
  const window = loadIndexPage();
  const ui = buildUi(window.document);
  const state = createInitialState({});
  Object.assign(state, { authenticated: true, sessionToken: 'token', wasOnline: true, ws: { readyState: 1 }, activeGuildId: 10 });
  state.account.id = ME;
  state.social = { ...state.social, ...snapshot() };
  const calls = [];
  const toasts = [];
  const replies = initMessageReplies({ state, composer: ui.chatInput, composerArea: ui.chatInput.closest('.chat-composer'), messageList: ui.chatMessages });
  const decorate = createMessageDecoration({ isOrdinaryChat: replies.isOrdinaryChat, beginReply: replies.beginReply, addMessageActions });
  const nothing = () => undefined;
  const chat = initChatUI({
    state, ui, document: window.document, toast: (text) => toasts.push(text),
    apiRequest: (path, options = {}) => {
      const d = deferred();
      calls.push({ path, method: options.method || 'GET', body: options.body, ...d });
      return d.promise;
    },
    serverAssetUrl: (path) => path, renderAvatar: nothing, refreshSocial: () => Promise.resolve(), renderSocial: nothing,
    setContentView: (view) => { state.contentView = view; replies.syncReplyContext(); },
    closeModernDrawers: nothing, handleExpiredSession: nothing, openChatImage: nothing,
    captureReply: replies.captureReply, replyPayload: replies.replyPayload, completeReply: replies.completeReply,
    decorateReply: replies.decorateReply, appendYouTubePreview: nothing, decorateCommunityMessage: decorate,
    passGuildMessage: nothing, isConversationVisible: () => true, markConversationUnread: nothing,
    clearConversationUnread: nothing, notifyIncomingMessage: nothing,
  });
  const panel = ui.chatInput.closest('.chat-panel').querySelector('.mr-pending-reply');
  const row = (id) => ui.chatMessages.querySelector(`.chat-message[data-message-id="${id}"]`);
  const quote = (id) => row(id)?.querySelector('.mr-reply-quote');
  return { window, ui, state, chat, replies, calls, toasts, panel, row, quote };
}

const msg = (id, text, extra = {}) => ({ id, fromUserId: ANNA, name: 'Анна', avatar: '', text, imageUrl: '', ts: 1765800000 + id, ...extra });

async function openWithHistory(t, open, messages) {
  open();
  t.calls.at(-1).resolve({ messages });
  await flushMicrotasks();
}

async function send(t, text) {
  t.ui.chatInput.value = text;
  const done = t.chat.sendChatMessage();
  await flushMicrotasks();
  return { done, call: t.calls.at(-1) };
}

test('the reply model: ordinary conversations, keys, the pending text and the quote', () => {
  const base = { authenticated: true, account: { id: 7 }, social: snapshot() };
  const cases = [
    [{ contentView: 'text', activeChat: { kind: 'dm', id: 2 } }, '7:dm:2'],
    [{ contentView: 'text', activeChat: { kind: 'guild-text', id: 20 } }, '7:guild-text:20'],
    [{ contentView: 'text', activeChat: { kind: 'guild-text', id: 23 } }, ''], // a publication feed
    [{ contentView: 'text', activeChat: { kind: 'guild-text', id: 99 } }, ''], // a channel not in the snapshot
    [{ contentView: 'voice', activeChat: { kind: 'dm', id: 2 } }, ''],
    [{ contentView: 'text', activeChat: { kind: 'none', id: 0 } }, ''],
    [{ contentView: 'text', activeChat: { kind: 'dm', id: 2 }, authenticated: false }, ''],
  ];
  for (const [extra, key] of cases) {
    const state = { ...base, ...extra };
    assert.equal(conversationKey(state), key, JSON.stringify(extra));
    if (state.authenticated) assert.equal(isOrdinaryChat(state), key !== '', JSON.stringify(extra));
  }

  const long = 'я'.repeat(300);
  const pending = [
    [{ id: 5, name: 'Анна', text: '  привет  ' }, { id: 5, name: 'Анна', text: 'привет' }],
    [{ id: 5, name: '', text: '', imageUrl: '/uploads/a.jpg' }, { id: 5, name: 'Друг', text: 'Изображение' }],
    [{ id: 5, name: 'Анна', text: '' }, { id: 5, name: 'Анна', text: 'Вложение' }],
    [{ id: 5, name: 'Анна', text: long }, { id: 5, name: 'Анна', text: `${'я'.repeat(179)}…` }],
    [{ id: 0, text: 'x' }, null], [{ id: -3, text: 'x' }, null], [{ id: 1.5, text: 'x' }, null],
    [{ id: 2 ** 53, text: 'x' }, null], [{ text: 'x' }, null],
  ];
  for (const [record, want] of pending) {
    assert.deepEqual(pendingReplyFor(record, 'ctx'), want && { ...want, context: 'ctx' }, JSON.stringify(record));
  }
  assert.deepEqual(replyPayload({ id: 9 }), { reply_to_message_id: 9 });
  assert.deepEqual(replyPayload(null), {});

  assert.deepEqual(quoteView({ id: 4, authorName: 'Анна', text: 'привет', deleted: false }), { id: 4, deleted: false, author: 'Анна', text: 'привет' });
  assert.deepEqual(quoteView({ id: 4, authorName: 'Анна', text: 'привет', deleted: true }), { id: 4, deleted: true, author: '', text: 'Исходное сообщение удалено' });
  assert.deepEqual(quoteView({ id: 4, authorName: '', text: '' }), { id: 4, deleted: false, author: 'Друг', text: 'Вложение' });
  assert.equal(quoteView({ id: 4, authorName: 'a'.repeat(100), text: 'b'.repeat(400) }).author.length, 64);
  assert.equal(Array.from(quoteView({ id: 4, text: '😀'.repeat(400) }).text).length, 180);
  assert.equal(quoteView({ id: 'x' }), null);
  assert.equal(cutText('abc', 3), 'abc');
});

test('the pending reply is the send token: a later reply survives an earlier send; a failed send keeps it', async () => {
  const t = setup();
  await openWithHistory(t, () => t.chat.openDm(ANNA), [msg(1, 'первое'), msg(2, '', { imageUrl: '/uploads/p.jpg' })]);

  t.row(2).querySelector('.mr-message-reply').click();
  assert.equal(t.panel.hidden, false);
  assert.equal(t.panel.querySelector('.mr-pending-reply-line').textContent, 'Ответ для АннаИзображение');
  assert.equal(t.window.document.activeElement, t.ui.chatInput);

  const first = await send(t, 'на картинку');
  assert.deepEqual(first.call.body, { text: 'на картинку', reply_to_message_id: 2 });
  // A new reply begun while the first send is in flight.
  t.replies.beginReply(msg(1, 'первое'));
  first.call.resolve({ message: msg(3, 'на картинку', { fromUserId: ME }) });
  await first.done;
  assert.equal(t.replies.pendingReply()?.id, 1, 'the newer reply survives');
  assert.equal(t.panel.hidden, false);

  const failed = await send(t, 'не дойдёт');
  assert.equal(failed.call.body.reply_to_message_id, 1);
  failed.call.reject(Object.assign(new Error('Сервер недоступен'), { status: 503 }));
  await failed.done;
  assert.equal(t.replies.pendingReply()?.id, 1, 'a failed send keeps the reply');

  const second = await send(t, 'дойдёт');
  second.call.resolve({ message: msg(4, 'дойдёт', { fromUserId: ME }) });
  await second.done;
  assert.equal(t.replies.pendingReply(), null);
  assert.equal(t.panel.hidden, true);

  const plain = await send(t, 'без ответа');
  assert.deepEqual(plain.call.body, { text: 'без ответа' });
});

test('a reply is dropped by another conversation, the cancel button and sign-out; a disabled composer takes none', async () => {
  const t = setup();
  await openWithHistory(t, () => t.chat.openDm(ANNA), [msg(1, 'привет')]);
  t.row(1).querySelector('.mr-message-reply').click();
  await openWithHistory(t, () => t.chat.openDm(BORIS), []);
  assert.equal(t.replies.pendingReply(), null);
  await openWithHistory(t, () => t.chat.openDm(ANNA), [msg(1, 'привет')]);
  assert.equal(t.replies.pendingReply(), null, 'coming back brings no reply back');
  assert.equal(t.panel.hidden, true);

  t.row(1).querySelector('.mr-message-reply').click();
  t.panel.querySelector('.mr-pending-reply-cancel').click();
  assert.equal(t.replies.pendingReply(), null);
  assert.equal(t.window.document.activeElement, t.ui.chatInput);

  t.row(1).querySelector('.mr-message-reply').click();
  t.state.authenticated = false;
  t.replies.syncReplyContext();
  assert.equal(t.replies.pendingReply(), null);
  t.state.authenticated = true;

  t.chat.setChatComposerEnabled(true);
  t.state.ws = { readyState: 3 };
  t.chat.setChatComposerEnabled(true);
  assert.equal(t.ui.chatInput.disabled, true);
  t.row(1).querySelector('.mr-message-reply').click();
  assert.equal(t.replies.pendingReply(), null, 'no reply while the composer is off');
});

test('quotes go live when the quoted row is shown, dead when it is not, and jump to it with the highlight', async () => {
  const t = setup();
  const quoting = msg(6, 'ответ', { replyTo: { id: 5, authorName: 'Анна', text: 'старое', deleted: false } });
  await openWithHistory(t, () => t.chat.openGuildTextChannel(20), [quoting]);
  const quote = t.quote(6);
  assert.equal(quote.previousElementSibling.className, 'chat-line', 'the quote sits under the first line');
  assert.equal(quote.textContent, 'Аннастарое');
  assert.equal(quote.dataset.replyContext, '1:guild-text:20');
  await flushMicrotasks();
  assert.equal(quote.disabled, true, 'the quoted message is older than the history');

  t.chat.renderChatMessage(msg(5, 'старое'));
  await flushMicrotasks();
  assert.equal(quote.disabled, false);
  assert.equal(quote.title, 'Перейти к сообщению');

  const scrolls = [];
  t.ui.chatMessages.scrollTo = (options) => scrolls.push(options);
  quote.click();
  assert.equal(scrolls.length, 1);
  assert.equal(scrolls[0].behavior, 'smooth');
  assert.ok(t.row(5).classList.contains('mr-reply-highlight'));

  t.row(5).remove();
  await flushMicrotasks();
  assert.equal(quote.disabled, true, 'trimmed away, the quote goes dead');
});

test('a deleted message turns its quotes and a pending reply to it into the deletion note', async () => {
  const t = setup();
  await openWithHistory(t, () => t.chat.openGuildTextChannel(20), [
    msg(5, 'исходное'), msg(6, 'ответ', { replyTo: { id: 5, authorName: 'Анна', text: 'исходное', deleted: false } }),
    msg(7, 'ещё', { replyTo: { id: 6, authorName: 'Анна', text: 'ответ', deleted: false } }),
  ]);
  t.row(5).querySelector('.mr-message-reply').click();
  t.replies.markReplyDeleted(5);
  await flushMicrotasks();
  const quote = t.quote(6);
  assert.equal(quote.dataset.deleted, 'true');
  assert.equal(quote.disabled, true);
  assert.equal(quote.textContent, 'Исходное сообщение удалено');
  assert.equal(t.quote(7).dataset.deleted, 'false', 'other quotes stay');
  assert.equal(t.replies.pendingReply()?.id, 5, 'the pending reply stays');
  assert.match(t.panel.textContent, /Исходное сообщение удалено/);

  // A quote that arrives already deleted is dead and has no author.
  t.chat.renderChatMessage(msg(8, 'x', { replyTo: { id: 6, authorName: 'Анна', text: 'ответ', deleted: true } }));
  await flushMicrotasks();
  assert.equal(t.quote(8).disabled, true);
  assert.equal(t.quote(8).querySelector('.mr-reply-quote-author').textContent, '');
});

test('a publication feed and bad reply ids get no quote, no marks and no action bar', async () => {
  const t = setup();
  await openWithHistory(t, () => t.chat.openGuildTextChannel(23), [msg(5, 'в ленте', { replyTo: { id: 4, authorName: 'Анна', text: 'x' } })]);
  const row = t.ui.chatMessages.querySelector('.chat-message');
  assert.equal(row.querySelector('.mr-reply-quote'), null);
  assert.equal(row.querySelector('.mr-message-actions'), null);
  assert.equal(row.dataset.replyContext, undefined);

  await openWithHistory(t, () => t.chat.openGuildTextChannel(20), [
    msg(5, 'a', { replyTo: { id: '5; drop', authorName: 'x', text: 'y' } }), msg(6, 'b', { replyTo: 'nonsense' }),
  ]);
  assert.equal(t.ui.chatMessages.querySelectorAll('.mr-reply-quote').length, 0);
  assert.equal(t.ui.chatMessages.querySelectorAll('.mr-message-actions').length, 2);
});
