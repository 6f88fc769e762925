import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadIndexPage, flushMicrotasks } from './page-fixture.mjs';
import { buildUi, createInitialState } from '../../core/shared.js';
import { initSocial } from '../../shell/social.js';

function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => { resolve = res; reject = rej; });
  return { promise, resolve, reject };
}

function snapshot({ friends = [], incoming = [], outgoing = [], guilds = [], conversations = [], friendCode } = {}) {
  return { friendCode, friends: { friends, incoming, outgoing }, conversations, guilds: { guilds, invites: [] } };
}

// A page with the real markup, a signed-in state and a scriptable server.
function setup({ confirmAnswer = true, without } = {}) {
  const window = loadIndexPage();
  const ui = buildUi(window.document);
  const state = createInitialState({});
  state.authenticated = true;
  state.sessionToken = 'token-a';
  state.account.friendCode = '111111';
  const calls = [];
  const pending = [];
  const toasts = [];
  const events = [];
  const apiRequest = (path, options = {}) => {
    const d = deferred();
    calls.push({ path, method: options.method || 'GET', body: options.body });
    pending.push(d);
    return d.promise;
  };
  const bindings = {
    state,
    ui,
    apiRequest,
    toast: (text) => toasts.push(text),
    confirm: () => confirmAnswer,
    applyAccount: (record) => { state.account = { ...state.account, ...record }; },
    closeConversation: () => { events.push('close'); state.activeChat = { kind: 'none', id: 0, name: '' }; },
    openDm: (id) => events.push(`dm:${id}`),
    openProfile: (id) => events.push(`profile:${id}`),
    send: (message) => events.push(`send:${JSON.stringify(message)}`),
    handleExpiredSession: (message) => events.push(`expired:${message}`),
    renderCommunity: () => events.push('render:community'),
    renderNotificationRuleButtons: () => events.push('render:rules'),
    renderLayout: () => events.push('render:layout'),
    passSocialPush: (message) => events.push(`pass:${message.reason}`),
    decorateMembers: (guild) => events.push(`decorate:${guild.id}`),
    selectGuild: (id) => { state.activeGuildId = Number(id) || 0; },
  };
  delete bindings[without];
  const social = initSocial(bindings);
  return { window, ui, state, social, calls, pending, toasts, events };
}

test('reloads requested during a reload collapse into exactly one follow-up that awaiting callers see', async () => {
  const t = setup();
  const first = t.social.refreshSocial(true);
  assert.equal(t.calls.length, 1);
  assert.equal(t.state.socialBusy, true);
  const second = t.social.refreshSocial(true);
  const third = t.social.refreshSocial(false);
  let secondSettled = false;
  second.then(() => { secondSettled = true; });
  assert.equal(t.calls.length, 1, 'no overlapping reloads');

  t.pending[0].resolve(snapshot({ friends: [{ id: 1, nickname: 'Старый' }] }));
  await flushMicrotasks();
  assert.equal(t.calls.length, 2, 'one follow-up for both requests');
  assert.equal(secondSettled, false, 'callers wait for the follow-up');

  t.pending[1].resolve(snapshot({ friends: [{ id: 1, nickname: 'Новый' }] }));
  await Promise.all([first, second, third]);
  assert.equal(t.calls.length, 2);
  assert.equal(t.state.socialBusy, false);
  assert.equal(t.state.social.friends[0].nickname, 'Новый');
  assert.match(t.ui.friendsList.textContent, /Новый/);

  // A failing follow-up is shown only when a non-silent request asked for it.
  const a = t.social.refreshSocial(true);
  t.social.refreshSocial(false);
  t.pending[2].resolve(snapshot());
  await flushMicrotasks();
  t.pending[3].reject(Object.assign(new Error('Сервер занят'), { status: 503 }));
  await a;
  assert.deepEqual(t.toasts, ['Сервер занят']);
  assert.equal(t.state.social.friends.length, 0, 'the earlier good snapshot stays');
});

test('a reply that lands after the session changed is dropped, and the reset forgets the old account', async () => {
  const t = setup();
  const reload = t.social.refreshSocial(true);
  // Sign-out and sign-in as somebody else while the old reload is still out.
  t.state.sessionToken = '';
  t.state.authenticated = false;
  t.social.resetSocial();
  t.state.sessionToken = 'token-b';
  t.state.authenticated = true;
  const next = t.social.refreshSocial(true);

  t.pending[0].resolve(snapshot({ friendCode: '999999', friends: [{ id: 5, nickname: 'Друг прежнего' }] }));
  await flushMicrotasks();
  assert.equal(t.state.social.friends.length, 0);
  assert.equal(t.state.account.friendCode, '111111', 'old friend code not written');
  assert.doesNotMatch(t.ui.friendsList.textContent, /Друг прежнего/);
  assert.equal(t.calls.length, 2, "the new account's reload still runs");
  t.pending[1].resolve(snapshot({ friends: [{ id: 6, nickname: 'Свой' }], friendCode: '222222' }));
  await Promise.all([reload, next]);
  assert.equal(t.state.social.friends[0].nickname, 'Свой');
  assert.equal(t.state.account.friendCode, '222222');
});

test('reload failures: expired session ends it, others toast unless silent', async () => {
  const cases = [
    { silent: false, error: { message: 'Нет связи', network: true }, toasts: ['Нет связи'], events: [] },
    { silent: false, error: { message: '' }, toasts: ['Не удалось обновить друзей и серверы'], events: [] },
    { silent: true, error: { message: 'Нет связи' }, toasts: [], events: [] },
    { silent: true, error: { message: 'Сессия отозвана', authRequired: true }, toasts: [], events: ['expired:Сессия отозвана'] },
  ];
  for (const c of cases) {
    const t = setup();
    const run = t.social.refreshSocial(c.silent);
    t.pending[0].reject(c.error);
    await run;
    assert.deepEqual(t.toasts, c.toasts, JSON.stringify(c));
    assert.deepEqual(t.events.filter((e) => e.startsWith('expired')), c.events);
    assert.equal(t.state.socialBusy, false);
  }
  const signedOut = setup();
  signedOut.state.authenticated = false;
  await signedOut.social.refreshSocial();
  assert.equal(signedOut.calls.length, 0);
});

test('a reload keeps the open view consistent with the new snapshot', async () => {
  const guild = (id, channels) => ({ id, name: `G${id}`, channels, members: [] });
  const cases = [
    {
      name: 'deleted active guild is replaced by the first remaining one',
      before: (s) => { s.activeGuildId = 3; },
      reply: snapshot({ guilds: [guild(4, []), guild(5, [])] }),
      check: (s, events) => { assert.equal(s.activeGuildId, 4); assert.ok(!events.includes('close')); },
    },
    {
      name: 'a conversation partner keeps the open conversation',
      before: (s) => { s.activeChat = { kind: 'dm', id: 8, name: 'x' }; },
      reply: snapshot({ conversations: [{ id: 8, nickname: 'x' }] }),
      check: (s, events) => assert.ok(!events.includes('close')),
    },
    {
      name: 'a vanished partner closes the conversation',
      before: (s) => { s.activeChat = { kind: 'dm', id: 8, name: 'x' }; },
      reply: snapshot({ friends: [{ id: 9 }] }),
      check: (s, events) => assert.ok(events.includes('close')),
    },
    {
      name: 'a vanished text channel closes the conversation',
      before: (s) => { s.activeChat = { kind: 'guild-text', id: 30, guildId: 4, name: 'general' }; },
      reply: snapshot({ guilds: [guild(4, [{ id: 31, kind: 'text' }])] }),
      check: (s, events) => assert.ok(events.includes('close')),
    },
    {
      name: 'a voice channel that may no longer be joined makes the client leave voice',
      before: (s) => { s.activeVoiceChannel = { id: 40 }; s.ws = { readyState: 1 }; },
      reply: snapshot({ guilds: [guild(4, [{ id: 40, kind: 'voice', canConnect: false }])] }),
      check: (s, events) => assert.ok(events.includes('send:{"type":"switch-voice-channel","channelId":0}')),
    },
    {
      name: 'an allowed voice channel is kept',
      before: (s) => { s.activeVoiceChannel = { id: 40 }; s.ws = { readyState: 1 }; },
      reply: snapshot({ guilds: [guild(4, [{ id: 40, kind: 'voice' }])] }),
      check: (s, events) => assert.ok(!events.some((e) => e.startsWith('send:'))),
    },
  ];
  for (const c of cases) {
    const t = setup();
    c.before(t.state);
    const run = t.social.refreshSocial(true);
    t.pending[0].resolve(c.reply);
    await run;
    c.check(t.state, t.events);
    // Panels render after the consistency steps, in order.
    assert.deepEqual(t.events.filter((e) => e.startsWith('render:')), ['render:community', 'render:rules', 'render:layout'], c.name);
  }
});

test('renderSocial draws requests, friends, bots and the empty and no-match notes', () => {
  const t = setup();
  t.state.social.incoming = [{ requestId: 11, nickname: '<b>Гость</b>', friendCode: '333333' }, { requestId: 12 }];
  t.state.social.outgoing = [{ nickname: 'Ждун', friendCode: '444444' }];
  t.state.unreadDms.set(1, 4);
  t.state.unreadDms.set(2, 9);
  t.state.activeChat = { kind: 'dm', id: 1, name: 'Анна' };
  t.state.social.friends = [
    { id: 1, nickname: 'Анна', friendCode: '123456', online: true, activityType: 'playing', activityText: 'шахматы' },
    { id: 2, nickname: 'Радио', friendCode: '777777', isBot: true, botKind: 'radio-record', online: true },
    { id: 3, nickname: 'Системный', isBot: true },
    { id: 4, online: false },
  ];
  t.social.renderSocial();
  const doc = t.window.document;
  assert.equal(t.ui.friendRequestBadge.textContent, '2');
  assert.equal(t.ui.friendsHomeBtn.classList.contains('active'), false);
  const rows = doc.querySelectorAll('#friendRequestsList .friend-request-row');
  assert.equal(rows.length, 3);
  assert.equal(rows[0].querySelector('.friend-name').textContent, '<b>Гость</b>', 'escaped, not markup');
  assert.equal(rows[1].textContent.includes('Пользователь#------'), true);
  assert.ok(rows[2].classList.contains('outgoing'));
  assert.match(rows[2].textContent, /запрос отправлен · #444444/);

  const friendRows = [...doc.querySelectorAll('#friendsList .friend-row')];
  assert.deepEqual(friendRows.map((r) => r.querySelector('.friend-status').textContent), [
    '🎮 Играет в шахматы', '📻 Radio Record · готов к приглашению', '🤖 Системный бот', 'Не в сети',
  ]);
  assert.ok(friendRows[0].classList.contains('active'));
  assert.equal(friendRows[0].querySelector('.unread-badge').textContent, '4');
  assert.equal(friendRows[1].querySelector('.unread-badge'), null, 'never for bots');
  assert.ok(friendRows[1].classList.contains('bot-friend'));
  assert.equal(friendRows[1].querySelector('.friend-open').getAttribute('data-friend-action'), 'profile');
  assert.match(friendRows[1].querySelector('.friend-name').textContent, /БОТ/);
  assert.equal(friendRows[3].querySelector('.friend-name').textContent, 'Друг');
  assert.equal(friendRows[3].querySelector('.friend-code').textContent, '#------');

  t.state.peopleSearch = 'играет';
  t.social.renderSocial();
  assert.equal(doc.querySelectorAll('#friendsList .friend-row').length, 1);
  t.state.peopleSearch = 'никого';
  t.social.renderSocial();
  assert.equal(t.ui.friendsList.textContent, 'Ничего не найдено.');
  t.state.social.friends = [];
  t.state.social.incoming = [];
  t.social.renderSocial();
  assert.equal(t.ui.friendsList.textContent, 'Добавь друга по 6-значному ID.');
  assert.equal(t.ui.friendRequestBadge.textContent, '');
});

test('the people panel follows the server context and the search', () => {
  const t = setup();
  const guild = {
    id: 4, name: 'Кухня', ownerId: 1, isOwner: false, isAdmin: true, myRole: 'admin',
    channels: [{ id: 30, kind: 'text', name: 'general' }],
    members: [
      { id: 1, nickname: 'Хозяйка', online: true },
      { id: 2, nickname: 'Админ', role: 'admin', online: false },
      { id: 3, nickname: 'Игрок', role: 'member', online: true, activityType: 'playing', activityText: 'Go' },
    ],
  };
  t.state.social.guilds = [guild];
  t.state.activeGuildId = 4;
  t.state.contentView = 'friends';
  t.social.renderRightPeople();
  assert.equal(t.ui.rightGuildName.textContent, 'Люди');
  assert.equal(t.ui.rightGuildMembersSection.hidden, true);
  assert.equal(t.ui.rightGuildActions.hidden, true);

  t.state.contentView = 'voice';
  t.social.renderRightPeople();
  assert.equal(t.ui.rightGuildName.textContent, 'Участники');
  assert.equal(t.ui.rightGuildCount.textContent, '· 3');
  assert.equal(t.ui.rightOnlineCount.textContent, '· 2 онлайн');
  assert.equal(t.ui.rightInviteGuildBtn.hidden, false, 'managers invite');
  assert.deepEqual([t.ui.rightInviteGuildBtn.textContent, t.ui.rightInviteGuildBtn.getAttribute('aria-label')], ['👤＋', 'Пригласить']);
  assert.equal(t.ui.rightEditGuildBtn.hidden, true, 'only the owner edits');
  const rows = [...t.window.document.querySelectorAll('#rightGuildMembersList .people-member-row')];
  assert.deepEqual(rows.map((r) => r.querySelector('.people-role-mark')?.textContent ?? ''), ['♛', '◆', '']);
  assert.deepEqual(rows.map((r) => r.querySelector('.people-member-activity').textContent), ['В сети', 'Не в сети', '🎮 Играет в Go']);
  assert.equal(rows[0].querySelector('[data-right-member-avatar]').textContent, 'Х');
  assert.deepEqual(t.events.filter((e) => e.startsWith('decorate:')), ['decorate:4'], 'the drawn list is handed on for decoration');

  t.state.peopleSearch = 'играет';
  t.social.renderRightPeople();
  assert.equal(t.ui.rightGuildCount.textContent, '· 1/3');
  t.state.peopleSearch = 'zzz';
  t.social.renderRightPeople();
  assert.equal(t.ui.rightGuildMembersList.textContent, 'На сервере пока никого нет.');

  rows[2].click();
  t.state.peopleSearch = '';
  t.social.renderRightPeople();
  t.window.document.querySelector('[data-user-profile="3"] .people-member-nick').click();
  assert.deepEqual(t.events.filter((e) => e.startsWith('profile:')), ['profile:3']);
});

test('adding a friend: pre-fill, digit-only field, validation and the three outcomes', async () => {
  const t = setup();
  for (const [search, expected] of [['12-34-56', '123456'], ['1234567', '123456'], ['Анна', '']]) {
    t.state.peopleSearch = search;
    t.social.openAddFriendModal();
    assert.equal(t.ui.addFriendModal.hidden, false);
    assert.equal(t.ui.friendCodeInput.value, expected, search);
    t.social.closeAddFriendModal();
  }
  t.ui.friendCodeInput.value = '1a2b3c4d5e6f7';
  t.ui.friendCodeInput.dispatchEvent(new t.window.Event('input'));
  assert.equal(t.ui.friendCodeInput.value, '123456');

  t.ui.friendCodeInput.value = '12345';
  await t.social.submitFriendRequest();
  assert.deepEqual(t.toasts, ['Введи 6 цифр ID пользователя']);
  assert.equal(t.calls.length, 0);

  const outcomes = [
    [{ accepted: false }, 'Запрос в друзья отправлен'],
    [{ accepted: true }, 'Запрос был взаимным — вы теперь друзья'],
    [{ accepted: true, user: { isBot: true, nickname: 'Радио' } }, 'Радио добавлен в друзья'],
    [{ user: { isBot: true } }, 'Бот добавлен в друзья'],
  ];
  for (const [reply, text] of outcomes) {
    t.social.openAddFriendModal();
    t.ui.friendCodeInput.value = '654321';
    const before = t.calls.length;
    const submit = t.social.submitFriendRequest();
    assert.equal(t.ui.confirmAddFriendBtn.disabled, true);
    t.social.submitFriendRequest();
    assert.equal(t.calls.length, before + 1, 'no double submission');
    assert.deepEqual(t.calls[before], { path: '/api/friends/request', method: 'POST', body: { friendCode: '654321' } });
    t.pending[before].resolve(reply);
    await submit;
    assert.equal(t.toasts.at(-1), text);
    assert.equal(t.ui.addFriendModal.hidden, true);
    assert.equal(t.ui.confirmAddFriendBtn.disabled, false);
    assert.equal(t.calls.at(-1).path, '/api/social', 'reloads after the change');
    t.pending.at(-1).resolve(snapshot());
    await flushMicrotasks();
  }
  t.ui.friendCodeInput.value = '000000';
  const failing = t.social.submitFriendRequest();
  t.pending.at(-1).reject({ message: 'Пользователь не найден' });
  await failing;
  assert.equal(t.toasts.at(-1), 'Пользователь не найден');
  assert.equal(t.ui.confirmAddFriendBtn.disabled, false);
});

test('list actions answer requests, open conversations and profiles, and remove friends', async () => {
  const t = setup();
  t.state.social.incoming = [{ requestId: 11, nickname: 'Гость', friendCode: '333333' }];
  t.state.social.friends = [{ id: 1, nickname: 'Анна' }, { id: 2, nickname: 'Радио', isBot: true }];
  t.state.activeChat = { kind: 'dm', id: 1, name: 'Анна' };
  t.social.renderSocial();
  const doc = t.window.document;

  doc.querySelector('[data-request-id="11"] [data-friend-action="accept"]').click();
  assert.deepEqual(t.calls[0], { path: '/api/friends/requests/11/respond', method: 'POST', body: { accept: true } });
  t.pending[0].resolve(null);
  await flushMicrotasks();
  assert.equal(t.toasts.at(-1), 'Друг добавлен');
  assert.equal(t.calls[1].path, '/api/social');
  t.pending[1].resolve(snapshot({ incoming: [{ requestId: 11 }], friends: t.state.social.friends }));
  await flushMicrotasks();

  doc.querySelector('[data-request-id="11"] [data-friend-action="reject"]').click();
  t.pending[2].reject({ message: '' });
  await flushMicrotasks();
  assert.equal(t.toasts.at(-1), 'Не удалось обработать запрос');

  doc.querySelector('[data-friend-id="1"] .friend-open').click();
  doc.querySelector('[data-friend-id="2"] .friend-open').click();
  assert.deepEqual(t.events.filter((e) => e.startsWith('dm:') || e.startsWith('profile:')), ['dm:1', 'profile:2']);

  doc.querySelector('[data-friend-id="1"] [data-friend-action="remove"]').click();
  const removeCall = t.calls.at(-1);
  assert.deepEqual(removeCall, { path: '/api/friends/1', method: 'DELETE', body: undefined });
  t.pending.at(-1).resolve(null);
  await flushMicrotasks();
  assert.ok(t.events.includes('close'), 'the open conversation with the removed friend closes');
  assert.equal(t.toasts.at(-1), 'Удалён из друзей');

  const declined = setup({ confirmAnswer: false });
  declined.state.social.friends = [{ id: 1, nickname: 'Анна' }];
  declined.social.renderSocial();
  declined.window.document.querySelector('[data-friend-action="remove"]').click();
  assert.equal(declined.calls.length, 0, 'nothing happens when the question is declined');
});

test('people search input stores the text, toggles the clear button and re-renders', () => {
  const t = setup();
  t.state.social.friends = [{ id: 1, nickname: 'Анна' }, { id: 2, nickname: 'Борис' }];
  t.social.renderSocial();
  t.ui.peopleSearchInput.value = 'бор';
  t.ui.peopleSearchInput.dispatchEvent(new t.window.Event('input'));
  assert.equal(t.state.peopleSearch, 'бор');
  assert.equal(t.ui.peopleSearchClear.hidden, false);
  assert.equal(t.window.document.querySelectorAll('#friendsList .friend-row').length, 1);
  t.ui.peopleSearchClear.click();
  assert.equal(t.state.peopleSearch, '');
  assert.equal(t.ui.peopleSearchInput.value, '');
  assert.equal(t.ui.peopleSearchClear.hidden, true);
  assert.equal(t.window.document.activeElement, t.ui.peopleSearchInput);
  assert.equal(t.window.document.querySelectorAll('#friendsList .friend-row').length, 2);
});

test('a reload that changes one friend rebuilds only that row; a new list rebuilds all', async () => {
  const t = setup();
  const friends = Array.from({ length: 30 }, (_, i) => ({ id: i + 1, nickname: `Друг ${i + 1}`, friendCode: String(100001 + i), online: true }));
  let run = t.social.refreshSocial(true);
  t.pending[0].resolve(snapshot({ friends }));
  await run;
  const before = [...t.ui.friendsList.children];
  assert.equal(before.length, 30);

  const changed = friends.map((f) => (f.id === 7 ? { ...f, online: false } : f));
  run = t.social.refreshSocial(true);
  t.pending[1].resolve(snapshot({ friends: changed }));
  await run;
  const after = [...t.ui.friendsList.children];
  assert.equal(after.length, 30);
  assert.deepEqual(after.map((row, i) => row === before[i]), before.map((_, i) => i !== 6));
  assert.equal(after[6].querySelector('.friend-status').textContent, 'Не в сети');

  // Several changed rows are parsed together and each lands in its own place.
  const renamed = changed.map((f) => ([3, 10, 20].includes(f.id) ? { ...f, nickname: `${f.nickname} (новое)` } : f));
  run = t.social.refreshSocial(true);
  t.pending[2].resolve(snapshot({ friends: renamed }));
  await run;
  const third = [...t.ui.friendsList.children];
  assert.deepEqual(third.map((row, i) => row === after[i]), after.map((_, i) => ![2, 9, 19].includes(i)));
  assert.deepEqual(third.map((row) => row.querySelector('.friend-name').textContent), renamed.map((f) => f.nickname));

  // Reordered or filtered lists are drawn afresh and stay correct.
  run = t.social.refreshSocial(true);
  t.pending[3].resolve(snapshot({ friends: [...changed].reverse() }));
  await run;
  assert.deepEqual([...t.ui.friendsList.children].map((r) => r.getAttribute('data-friend-id')), changed.map((f) => String(f.id)).reverse());
  t.ui.friendsList.innerHTML = '<div>foreign content</div>';
  t.social.renderSocial();
  assert.equal(t.ui.friendsList.children.length, 30, 'content written by someone else is replaced');
});

test('a social push toasts what it announces, reloads, and only then goes on to the community module', async () => {
  const t = setup();
  const push = t.social.handleSocialPush({ type: 'social-refresh', reason: 'guild-invite', fromName: 'Борис', guildName: 'Кухня' });
  assert.deepEqual(t.toasts, ['Борис приглашает на сервер Кухня']);
  assert.equal(t.calls.length, 1);
  await flushMicrotasks();
  assert.ok(!t.events.includes('pass:guild-invite'), 'not before the reload landed');
  t.pending[0].resolve(snapshot());
  await push;
  assert.deepEqual(t.events.filter((e) => e.startsWith('pass:') || e === 'render:layout'), ['render:layout', 'pass:guild-invite']);

  const quiet = t.social.handleSocialPush({ type: 'social-refresh', reason: 'presence' });
  t.pending[1].resolve(snapshot());
  await quiet;
  assert.equal(t.toasts.length, 1, 'presence pushes show nothing');
});

test("after sign-out any render forgets the previous account's snapshot, even without an explicit reset", async () => {
  const t = setup();
  const run = t.social.refreshSocial(true);
  t.pending[0].resolve(snapshot({ friends: [{ id: 5, nickname: 'Друг прежнего' }], incoming: [{ requestId: 1, nickname: 'Гость' }] }));
  await run;
  assert.match(t.ui.friendsList.textContent, /Друг прежнего/);
  t.state.sessionToken = '';
  t.state.authenticated = false;
  t.social.renderSocial();
  assert.equal(t.state.social.friends.length, 0);
  assert.doesNotMatch(t.ui.friendsList.textContent, /Друг прежнего/);
  assert.equal(t.ui.friendRequestsList.children.length, 0);
});

test('a missing binding stops the start with its name', () => {
  const required = [
    'state', 'ui', 'apiRequest', 'toast', 'applyAccount', 'handleExpiredSession', 'send', 'closeConversation', 'openDm',
    'openProfile', 'renderCommunity', 'renderNotificationRuleButtons', 'decorateMembers', 'passSocialPush', 'renderLayout',
  ];
  for (const name of required) {
    assert.throws(() => setup({ without: name }), { name: 'TypeError', message: `Murmelo social needs ${name}` }, name);
  }
  assert.doesNotThrow(() => setup({ without: 'confirm' }), 'the page asks with its own dialog');
});
