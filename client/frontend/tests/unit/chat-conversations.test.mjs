// The chat module on the real markup with a scriptable server: the load sequence, messages that
// arrive during a load, rendering, sending and the pushes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { loadIndexPage, flushMicrotasks, FRONTEND_DIR } from './page-fixture.mjs';
import { buildUi, createInitialState } from '../../core/shared.js';
import { initChatUI } from '../../chat/chat-ui.js';
import { createChatView } from '../../chat/render.js';
import { initChatComposer } from '../../chat/composer.js';
import { createAlerts } from '../../alerts/alerts.js';
import { paintAvatar } from '../../utils/avatar-paint.js';

function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => { resolve = res; reject = rej; });
  return { promise, resolve, reject };
}

const ME = 1;
const ANNA = 2;
const BORIS = 3;

function guildSnapshot() {
  return {
    friends: [{ id: ANNA, nickname: 'Анна' }, { id: BORIS, nickname: 'Борис' }],
    conversations: [],
    guilds: [{
      id: 10, name: 'Наша компания', members: [{ id: ME }, { id: ANNA }],
      channels: [{ id: 20, kind: 'text', name: 'general' }, { id: 21, kind: 'text', name: 'news', canWrite: false }, { id: 22, kind: 'voice', name: 'Голос' }],
    }],
  };
}

// Every binding the conversations module needs. Unread marks and alerts come from the real alert
// module, as on the page; the operations of features not built yet answer nothing, as the table does.
function chatBindings({ window, ui, state, apiRequest, toasts, views, alerts }) {
  const unread = createAlerts({
    state, document: window.document, renderSocial: () => {}, playNotificationSound: () => {},
    cards: { showMessageCard: (alert) => alerts.push(`${alert.kind}:${alert.id}`) },
    hasHost: () => false, invokeHost: () => Promise.reject(new Error('no host')), notificationClass: () => undefined,
    androidBridge: () => null,
  });
  const nothing = () => undefined;
  return {
    state, ui, document: window.document, apiRequest,
    toast: (text) => toasts.push(text),
    serverAssetUrl: (path) => path,
    renderAvatar: (el, name, picture, key) => paintAvatar(el, name, picture, key, (path) => path),
    setContentView: (view) => { state.contentView = view; views.push(view); },
    refreshSocial: () => Promise.resolve(),
    renderSocial: nothing,
    closeModernDrawers: nothing,
    handleExpiredSession: nothing,
    openChatImage: nothing,
    captureReply: nothing,
    replyPayload: nothing,
    completeReply: nothing,
    decorateReply: nothing,
    appendYouTubePreview: nothing,
    decorateCommunityMessage: nothing,
    passGuildMessage: nothing,
    isConversationVisible: unread.isConversationVisible,
    markConversationUnread: unread.markConversationUnread,
    clearConversationUnread: unread.clearConversationUnread,
    notifyIncomingMessage: unread.notifyIncomingMessage,
  };
}

function setup(bindings = {}) {
  const window = loadIndexPage();
  const ui = buildUi(window.document);
  const state = createInitialState({});
  Object.assign(state, {
    authenticated: true, sessionToken: 'token', wasOnline: true, ws: { readyState: 1 }, selfId: 'peer-1', activeGuildId: 10,
  });
  state.account.id = ME;
  state.account.nickname = 'Я';
  state.social = { ...state.social, ...guildSnapshot() };
  const calls = [];
  const toasts = [];
  const views = [];
  const alerts = [];
  const apiRequest = (path, options = {}) => {
    const d = deferred();
    calls.push({ path, method: options.method || 'GET', body: options.body, ...d });
    return d.promise;
  };
  const chat = initChatUI({ ...chatBindings({ window, ui, state, apiRequest, toasts, views, alerts }), ...bindings });
  const rows = () => Array.from(ui.chatMessages.querySelectorAll('.chat-message'));
  const texts = () => rows().map((row) => row.querySelector('.chat-text')?.textContent ?? '');
  return { window, ui, state, chat, calls, toasts, views, alerts, rows, texts };
}

const msg = (id, text, extra = {}) => ({ id, fromUserId: ANNA, name: 'Анна', avatar: '', text, imageUrl: '', ts: 1765800000 + id, ...extra });

test('opening B before A\'s history arrives shows only B\'s history, whatever order the replies come in', async () => {
  const t = setup();
  t.chat.openDm(ANNA);
  t.chat.openDm(BORIS);
  assert.deepEqual(t.calls.map((c) => c.path), [`/api/dm/${ANNA}`, `/api/dm/${BORIS}`]);
  t.calls[1].resolve({ messages: [msg(1, 'от Бориса', { fromUserId: BORIS, name: 'Борис' })] });
  await flushMicrotasks();
  t.calls[0].resolve({ messages: [msg(2, 'от Анны')] });
  await flushMicrotasks();
  assert.deepEqual(t.texts(), ['от Бориса']);
  assert.equal(t.ui.chatRoomName.textContent, '@ Борис');
  assert.equal(t.ui.chatContextLabel.textContent, 'ЛИЧНЫЕ СООБЩЕНИЯ');
});

test('closing while a history loads drops it, and a failed load keeps the placeholder with a toast', async () => {
  const t = setup();
  t.chat.openGuildTextChannel(20);
  t.chat.closeChatContext();
  t.calls[0].resolve({ messages: [msg(1, 'поздно')] });
  await flushMicrotasks();
  assert.equal(t.rows().length, 0);
  assert.equal(t.state.activeChat.kind, 'none');
  assert.equal(t.ui.chatMessages.textContent, 'Выбери друга или текстовый канал слева.');
  assert.equal(t.ui.chatInput.disabled, true);

  t.chat.openGuildTextChannel(20);
  t.calls[1].reject(Object.assign(new Error(''), { status: 500 }));
  await flushMicrotasks();
  assert.deepEqual(t.toasts, ['Не удалось открыть текстовый канал']);
  assert.ok(t.ui.chatMessages.querySelector('.chat-empty').textContent === 'Загружаем канал…');
});

test('a history reply for a session that has ended is dropped', async () => {
  const t = setup();
  t.chat.openDm(ANNA);
  t.state.authenticated = false;
  t.calls[0].resolve({ messages: [msg(1, 'чужое')] });
  await flushMicrotasks();
  assert.equal(t.rows().length, 0);
});

test('messages shown while the history loads stay after it, once each and in their order', async () => {
  const t = setup();
  const opened = t.chat.openGuildTextChannel(20);
  await t.chat.handleGuildMessage({ message: msg(5, 'уже в истории', { channelId: 20 }) });
  await t.chat.handleGuildMessage({ message: msg(6, 'новее истории', { channelId: 20 }) });
  await t.chat.handleGuildMessage({ message: msg(7, 'ещё новее', { channelId: 20, fromUserId: ME, name: 'Я' }) });
  assert.deepEqual(t.texts(), ['уже в истории', 'новее истории', 'ещё новее']);
  t.calls[0].resolve({ messages: [msg(4, 'старое'), msg(5, 'уже в истории')] });
  await opened;
  assert.deepEqual(t.texts(), ['старое', 'уже в истории', 'новее истории', 'ещё новее']);
  assert.equal(t.rows()[3].querySelector('.chat-name').textContent, 'Я (ты)');
});

test('an empty history shows the conversation\'s first-message hint after the welcome block', async () => {
  const t = setup();
  t.chat.openDm(ANNA);
  t.calls[0].resolve({ messages: [] });
  await flushMicrotasks();
  const list = t.ui.chatMessages;
  assert.ok(list.querySelector('.mr-chat-welcome'));
  assert.equal(list.querySelector('.mr-chat-welcome .mr-welcome-title').textContent, 'Анна');
  assert.equal(list.querySelector('.chat-empty').textContent, 'Напишите первое сообщение.');

  t.chat.openGuildTextChannel(20);
  t.calls[1].resolve({ messages: [] });
  await flushMicrotasks();
  assert.equal(list.querySelector('.chat-empty').textContent, 'Начните разговор — здесь пока тихо.');
  assert.equal(t.ui.chatRoomName.textContent, '# general');
  assert.equal(t.ui.chatContextLabel.textContent, 'НАША КОМПАНИЯ');
  const welcome = list.querySelector('.mr-chat-welcome');
  assert.match(welcome.textContent, /2 участников/);
  assert.equal(welcome.querySelector('[data-mr-welcome-voice]').getAttribute('data-mr-welcome-voice'), '22');
});

test('user text is shown as text: markup in names, texts and addresses never becomes elements', async () => {
  const t = setup();
  t.chat.openDm(ANNA);
  const evil = '<img src=x onerror="window.__pwned=1"><script>window.__pwned=2</script>';
  t.calls[0].resolve({ messages: [msg(1, evil, { name: `<b>${evil}</b>`, avatar: 'x" onerror="1', imageUrl: '/a.jpg" onerror="alert(1)' })] });
  await flushMicrotasks();
  const row = t.rows()[0];
  assert.equal(row.querySelector('.chat-text').textContent, evil);
  assert.equal(row.querySelector('.chat-text').children.length, 0);
  assert.equal(row.querySelector('.chat-text').dir, 'auto', 'the text keeps its direction to itself');
  assert.equal(row.querySelector('.chat-name').textContent, `<b>${evil}</b>`);
  assert.equal(row.querySelectorAll('script, b').length, 0);
  assert.equal(row.querySelectorAll('img').length, 1);
  assert.equal(row.querySelector('img.chat-image').getAttribute('onerror'), null);
  assert.equal(row.querySelector('img.chat-image').alt, `Фото от <b>${evil}</b>`);
});

test('pictures and avatars given as server addresses are loaded from the server, the picture opening full size', async () => {
  const opened = [];
  const resolve = (path) => (path.startsWith('/') ? `http://server.test${path}` : path);
  const t = setup({
    serverAssetUrl: resolve, openChatImage: (src) => opened.push(src),
    renderAvatar: (el, name, picture, key) => paintAvatar(el, name, picture, key, resolve),
  });
  t.chat.openDm(ANNA);
  const picture = '/uploads/0123456789abcdef0123456789abcdef.jpg';
  const avatar = '/uploads/fedcba9876543210fedcba9876543210.png';
  t.calls.at(-1).resolve({ messages: [msg(1, '', { imageUrl: picture, avatar })] });
  await flushMicrotasks();
  const row = t.rows().at(-1);
  const image = row.querySelector('img.chat-image');
  assert.equal(image.getAttribute('src'), `http://server.test${picture}`);
  assert.match(row.querySelector('.has-image').style.backgroundImage, /^url\("?http:\/\/server\.test\/uploads\/fedcba9876543210fedcba9876543210\.png"?\)$/);
  image.click();
  assert.deepEqual(opened, [`http://server.test${picture}`]);
});

test('a row\'s avatar is tinted by its author label: one name one colour, whoever wrote it, and the own rows by theirs', async () => {
  const painted = [];
  const t = setup({ renderAvatar: (el, name, picture, key) => painted.push([name, key]) });
  t.chat.openGuildTextChannel(20);
  t.calls[0].resolve({ messages: [
    msg(1, 'привет'), msg(2, 'тёзка', { fromUserId: 9 }), msg(3, 'без имени', { fromUserId: BORIS, name: '' }),
    msg(4, 'моё', { fromUserId: ME, name: 'Я' }),
  ] });
  await flushMicrotasks();
  const labels = t.rows().map((row) => row.querySelector('.chat-name').textContent);
  assert.deepEqual(labels, ['Анна', 'Анна', 'Друг', 'Я (ты)']);
  assert.deepEqual(painted.map(([, key]) => key), labels);
});

test('day dividers stand before the first message and between days, and the list keeps 160 elements', async () => {
  const t = setup();
  t.chat.openDm(ANNA);
  const day1 = new Date(2026, 11, 14, 10).getTime();
  const day2 = new Date(2026, 11, 15, 10).getTime();
  t.calls[0].resolve({ messages: [msg(1, 'a', { ts: day1 }), msg(2, 'b', { ts: day1 + 1000 }), msg(3, 'c', { ts: day2 })] });
  await flushMicrotasks();
  const kinds = Array.from(t.ui.chatMessages.children).map((el) => el.className);
  assert.deepEqual(kinds, [
    'mr-chat-welcome', 'mr-day-divider', 'mr-day-divider mr-message-day', 'chat-message', 'chat-message',
    'mr-day-divider mr-message-day', 'chat-message',
  ]);
  for (let i = 0; i < 160; i += 1) t.chat.appendSystemMessage(`строка ${i}`);
  assert.equal(t.ui.chatMessages.children.length, 160);
  assert.equal(t.ui.chatMessages.querySelector('.mr-chat-welcome'), null);
  assert.equal(t.ui.chatMessages.lastElementChild.textContent, 'строка 159');
});

test('sending text: cut to 1000, spaces only stay put, a failure puts the text back', async () => {
  const t = setup();
  t.chat.openDm(ANNA);
  t.calls[0].resolve({ messages: [] });
  await flushMicrotasks();

  t.ui.chatInput.value = '    ';
  await t.chat.sendChatMessage();
  assert.equal(t.calls.length, 1);
  assert.equal(t.ui.chatInput.value, '    ');

  t.ui.chatInput.value = ` ${'я'.repeat(1200)} `;
  const sent = t.chat.sendChatMessage();
  assert.equal(t.ui.chatInput.value, '');
  assert.deepEqual(t.calls[1].body, { text: 'я'.repeat(1000) });
  assert.equal(t.calls[1].method, 'POST');
  t.calls[1].resolve({ message: msg(9, 'я'.repeat(1000), { fromUserId: ME, name: 'Я' }) });
  await sent;
  assert.equal(t.rows().length, 1, 'the direct message is shown once, from the reply');
  assert.equal(t.rows()[0].querySelector('.chat-name').textContent, 'Я (ты)');

  t.ui.chatInput.value = 'не дойдёт';
  const failed = t.chat.sendChatMessage();
  t.calls[2].reject(Object.assign(new Error('Писать можно только друзьям'), { name: 'RequestFailure' }));
  await failed;
  assert.equal(t.ui.chatInput.value, 'не дойдёт');
  assert.deepEqual(t.toasts, ['Писать можно только друзьям']);
});

test('a channel message sent by the user is shown once, from its push', async () => {
  const t = setup();
  t.chat.openGuildTextChannel(20);
  t.calls[0].resolve({ messages: [] });
  await flushMicrotasks();
  t.ui.chatInput.value = 'привет';
  const sent = t.chat.sendChatMessage();
  t.calls[1].resolve({});
  await sent;
  assert.equal(t.calls[1].path, '/api/channels/20/messages');
  assert.equal(t.rows().length, 0);
  t.chat.handleGuildMessage({ message: msg(3, 'привет', { fromUserId: ME, name: 'Я', channelId: 20 }) });
  assert.equal(t.rows().length, 1);
  assert.equal(t.state.unreadChannels.size, 0, 'an own message is never unread');
});

test('the composer is enabled only online, in a conversation, and not in a read-only channel', async () => {
  const t = setup();
  t.chat.openGuildTextChannel(21);
  assert.equal(t.ui.chatInput.disabled, true);
  t.chat.openGuildTextChannel(20);
  assert.equal(t.ui.chatInput.disabled, false);
  assert.equal(t.ui.attachImageBtn.disabled, false);
  t.state.ws = { readyState: 3 };
  t.chat.setChatComposerEnabled(true);
  assert.equal(t.ui.sendChatBtn.disabled, true);
  t.ui.chatInput.value = 'офлайн';
  await t.chat.sendChatMessage();
  assert.equal(t.calls.length, 2, 'nothing is sent while offline');
});

test('pushes for other conversations count unread; the open one does not while the window has focus', async () => {
  const t = setup();
  t.window.document.hasFocus = () => true;
  t.chat.openDm(ANNA);
  t.calls[0].resolve({ messages: [] });
  await flushMicrotasks();
  await t.chat.handleDmMessage({ message: msg(1, 'от Бориса', { fromUserId: BORIS, name: 'Борис' }) });
  t.chat.handleGuildMessage({ message: msg(2, 'в канале', { channelId: 20 }) });
  t.chat.handleGuildMessage({ message: { bogus: true } });
  await t.chat.handleDmMessage({ message: 'not a record' });
  assert.equal(t.rows().length, 0);
  await t.chat.handleDmMessage({ message: msg(3, 'от Анны') });
  assert.deepEqual(t.texts(), ['от Анны']);
  assert.equal(t.state.unreadDms.has(ANNA), false);
  assert.equal(t.state.unreadDms.get(BORIS), 1);
  assert.equal(t.state.unreadChannels.get(20), 1);
  assert.deepEqual(t.alerts, [`dm:${BORIS}`, 'channel:20'], 'each unread push alerts once');
  t.chat.openGuildTextChannel(20);
  assert.equal(t.state.unreadChannels.has(20), false);
});

test('each part of the chat, started without a binding it needs or with one of the wrong kind, throws naming exactly that binding', () => {
  const window = loadIndexPage();
  const ui = buildUi(window.document);
  const state = createInitialState({});
  const chat = chatBindings({ window, ui, state, apiRequest: () => new Promise(() => {}), toasts: [], views: [], alerts: [] });
  const { serverAssetUrl, renderAvatar, openChatImage, decorateReply, appendYouTubePreview, decorateCommunityMessage } = chat;
  const view = {
    state, ui, serverAssetUrl, renderAvatar, openChatImage, decorateReply, appendYouTubePreview, decorateCommunityMessage,
    openExternalUrl: () => {}, modernMessageAdded: () => {},
  };
  const composer = { ui, onSend: () => {}, onImage: () => {} };
  const optional = new Set(['document', 'wire']);
  const cases = [
    ['chat', (b) => initChatUI({ ...b, wire: false }), chat],
    ['chat view', createChatView, view],
    ['chat composer', (b) => initChatComposer({ ...b, wire: false }), composer],
  ];
  for (const [module, start, full] of cases) {
    start(full);
    for (const name of Object.keys(full).filter((key) => !optional.has(key))) {
      const partial = { ...full, [name]: undefined };
      assert.throws(() => start(partial), (error) => error instanceof TypeError && error.message === `Murmelo ${module} needs ${name}`, `${module} without ${name}`);
    }
    // A binding of the wrong kind counts as missing.
    assert.throws(() => start({ ...full, ui: 'ui' }), { message: `Murmelo ${module} needs ui` });
  }
});

test('message texts and the names beside them are isolated runs, so direction controls cannot reorder the row', () => {
  const sheet = fs.readFileSync(path.join(FRONTEND_DIR, 'style.css'), 'utf8').replace(/\/\*[\s\S]*?\*\//g, '');
  for (const selector of ['.chat-text', '.chat-name', '.people-member-nick', '.guild-member-name']) {
    const rules = [...sheet.matchAll(/([^{}]+)\{([^}]*)\}/g)].filter(([, selectors]) => selectors.split(',').map((x) => x.trim()).includes(selector));
    assert.ok(rules.some(([, , body]) => /unicode-bidi:\s*isolate/.test(body)), selector);
  }
});
