// Another user's profile dialog on the real markup: late replies, texts and actions.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadIndexPage, flushMicrotasks } from './page-fixture.mjs';
import { buildUi, createInitialState } from '../../core/shared.js';
import { initUserProfile } from '../../people/user-profile.js';

function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => { resolve = res; reject = rej; });
  return { promise, resolve, reject };
}

const profile = (id, fields = {}) => ({
  id, nickname: `Пользователь ${id}`, friendCode: `00000${id}`, avatar: '', about: '', online: false,
  activityType: '', activityText: '', friendship: 'friends', isBot: false, botKind: '', ...fields,
});

function setup(extra = {}, without = '') {
  const window = loadIndexPage();
  const ui = buildUi(window.document);
  const state = createInitialState({});
  Object.assign(state, { authenticated: true, sessionToken: 't' });
  state.account.id = 1;
  const pending = new Map();
  const requests = [];
  const events = [];
  const bindings = {
    state, ui, toast: (text) => events.push(`toast ${text}`),
    confirm: () => true,
    refreshSocial: async () => { events.push('refresh'); },
    openDm: (id) => events.push(`dm ${id}`),
    openProfileModal: () => events.push('editor'),
    openImage: (src) => events.push(`image ${src}`),
    memberActionAvailable: () => false,
    runMemberAction: (action) => events.push(`member ${action}`),
    canKickFromVoice: () => false,
    kickFromVoice: (id) => events.push(`kick ${id}`),
    apiRequest: (path, options = {}) => {
      requests.push(`${options.method || 'GET'} ${path}`);
      if (options.method) return Promise.resolve({});
      const d = deferred();
      pending.set(path, d);
      return d.promise;
    },
    ...extra,
  };
  delete bindings[without];
  const view = initUserProfile(bindings);
  const answer = async (id, reply) => { pending.get(`/api/users/${id}/profile`).resolve(reply); await flushMicrotasks(); };
  const fail = async (id, error) => { pending.get(`/api/users/${id}/profile`).reject(error); await flushMicrotasks(); };
  const actions = () => [...ui.viewUserActions.children].map((el) => el.getAttribute('data-profile-action') || el.textContent);
  return { ui, state, view, requests, events, answer, fail, actions };
}

test('a late reply for a profile opened earlier never replaces the one opened last', async () => {
  const t = setup();
  t.view.openUserProfile(2);
  t.view.openUserProfile(3);
  await t.answer(3, { profile: profile(3) });
  await t.answer(2, { profile: profile(2) });
  assert.equal(t.ui.viewUserName.textContent, 'Пользователь 3');
  assert.equal(t.state.viewingProfile.id, 3);

  t.ui.viewUserActions.querySelector('[data-profile-action="remove"]').click();
  await flushMicrotasks();
  assert.deepEqual(t.requests.filter((r) => r.startsWith('DELETE')), ['DELETE /api/friends/3']);
});

test('a reply that arrives after closing changes nothing', async () => {
  const t = setup();
  t.view.openUserProfile(2);
  t.view.closeUserProfile();
  await t.answer(2, { profile: profile(2) });
  assert.equal(t.ui.userProfileModal.hidden, true);
  assert.equal(t.state.viewingProfile, null);
});

test('loading, filled and failed states show their texts', async () => {
  const t = setup();
  t.view.openUserProfile(4);
  assert.equal(t.ui.userProfileModal.hidden, false);
  assert.equal(t.ui.viewUserName.textContent, 'Загрузка…');
  assert.equal(t.ui.viewUserCode.textContent, '#------');
  assert.equal(t.ui.viewUserAbout.textContent, 'Загружаем профиль…');
  assert.equal(t.ui.viewUserAvatar.textContent, '?');
  assert.deepEqual(t.actions(), []);
  await t.answer(4, { profile: profile(4, { online: true, activityType: 'playing', activityText: 'шахматы', friendship: 'outgoing' }) });
  assert.equal(t.ui.viewUserCode.textContent, '#000004');
  assert.equal(t.ui.viewUserOnline.textContent, '● Онлайн');
  assert.equal(t.ui.viewUserActivitySection.hidden, false);
  assert.equal(t.ui.viewUserAbout.textContent, 'Пользователь пока ничего о себе не написал.');
  assert.deepEqual(t.actions(), ['Запрос в друзья уже отправлен']);

  t.view.openUserProfile(5);
  await t.fail(5, Object.assign(new Error('Профиль недоступен'), { status: 404 }));
  assert.equal(t.ui.viewUserName.textContent, 'Профиль недоступен');
  assert.equal(t.ui.viewUserAbout.textContent, 'Профиль недоступен');
  assert.deepEqual(t.actions(), []);
  t.view.openUserProfile(7);
  await t.fail(7, new Error(''));
  assert.equal(t.ui.viewUserAbout.textContent, 'Не удалось открыть профиль');
});

test('the own id opens the editor; writing closes the dialog and opens the conversation', async () => {
  const t = setup();
  t.view.openUserProfile(1);
  assert.deepEqual(t.events, ['editor']);
  assert.deepEqual(t.requests, []);
  t.view.openUserProfile(6);
  await t.answer(6, { profile: profile(6) });
  assert.deepEqual(t.actions(), ['dm', 'remove']);
  t.ui.viewUserActions.querySelector('[data-profile-action="dm"]').click();
  await flushMicrotasks();
  assert.equal(t.ui.userProfileModal.hidden, true);
  assert.deepEqual(t.events.slice(1), ['dm 6']);
});

const guildLine = (t) => t.ui.userProfileModal.querySelector('#viewUserGuild');

test('a member of the active guild shows the guild line; guild actions appear only with their provider', async () => {
  const provided = new Set();
  const run = [];
  const t = setup({
    memberActionAvailable: (action) => provided.has(action),
    runMemberAction: (action, viewed) => { run.push([action, viewed.id, viewed.guild.guildId]); },
  });
  t.state.social.guilds = [{
    id: 9, name: 'Клуб', myRole: 'owner', ownerId: 1,
    members: [{ id: 1, role: 'owner' }, { id: 6, role: 'admin', voiceChannelId: 30 }, { id: 8, voiceChannelId: 0 }],
  }];
  t.state.activeGuildId = 9;

  t.view.openUserProfile(6);
  await t.answer(6, { profile: profile(6) });
  assert.equal(guildLine(t).hidden, false);
  assert.equal(guildLine(t).textContent, 'Клуб · Администратор');
  assert.deepEqual(t.actions(), ['dm', 'remove'], 'no provider: no guild actions');

  provided.add('guild-role').add('guild-kick');
  t.view.openUserProfile(6);
  await t.answer(6, { profile: profile(6) });
  assert.deepEqual(t.actions(), ['dm', 'remove', 'guild-role', 'guild-kick']);
  assert.equal(t.ui.viewUserActions.querySelector('[data-profile-action="guild-role"]').textContent, 'Снять права админа');
  t.ui.viewUserActions.querySelector('[data-profile-action="guild-kick"]').click();
  await flushMicrotasks();
  assert.deepEqual(run, [['guild-kick', 6, 9]]);

  t.view.openUserProfile(12);
  await t.answer(12, { profile: profile(12) });
  assert.equal(guildLine(t).hidden, true, 'not a member of the active guild');
  assert.deepEqual(t.actions(), ['dm', 'remove']);
});

test('an avatar with a picture opens the picture viewer; initials do not', async () => {
  const opened = [];
  const t = setup({ openImage: (src, alt) => opened.push([src, alt]) });
  t.view.openUserProfile(6);
  await t.answer(6, { profile: profile(6) });
  t.ui.viewUserAvatar.click();
  assert.deepEqual(opened, []);
  assert.equal(t.ui.viewUserAvatar.getAttribute('role'), 'img');

  const picture = 'data:image/jpeg;base64,AAAA';
  t.view.openUserProfile(7);
  await t.answer(7, { profile: profile(7, { avatar: picture }) });
  assert.equal(t.ui.viewUserAvatar.getAttribute('role'), 'button');
  assert.equal(t.ui.viewUserAvatar.getAttribute('aria-label'), 'Увеличить аватар');
  assert.equal(t.ui.viewUserAvatar.tabIndex, 0);
  t.ui.viewUserAvatar.click();
  const { KeyboardEvent } = t.ui.viewUserAvatar.ownerDocument.defaultView;
  for (const key of ['Enter', ' ', 'a']) t.ui.viewUserAvatar.dispatchEvent(new KeyboardEvent('keydown', { key }));
  assert.deepEqual(opened, [[picture, 'Пользователь 7'], [picture, 'Пользователь 7'], [picture, 'Пользователь 7']]);
});

test('the voice kick is offered only when the viewer may disconnect that user', async () => {
  const allowed = new Set([6]);
  const t = setup({ canKickFromVoice: (id) => allowed.has(id) });
  for (const [id, expected] of [[6, ['dm', 'remove', 'voice-kick']], [7, ['dm', 'remove']]]) {
    t.view.openUserProfile(id);
    await t.answer(id, { profile: profile(id) });
    assert.deepEqual(t.actions(), expected, `user ${id}`);
  }
  t.view.openUserProfile(6);
  await t.answer(6, { profile: profile(6) });
  t.ui.viewUserActions.querySelector('[data-profile-action="voice-kick"]').click();
  await flushMicrotasks();
  assert.deepEqual(t.events, ['kick 6']);
});

test('a missing binding stops the start with its name', () => {
  const required = [
    'state', 'ui', 'apiRequest', 'toast', 'refreshSocial', 'openDm', 'openProfileModal', 'openImage',
    'memberActionAvailable', 'runMemberAction', 'canKickFromVoice', 'kickFromVoice',
  ];
  for (const name of required) {
    assert.throws(() => setup({}, name), { name: 'TypeError', message: `Murmelo user profile needs ${name}` }, name);
  }
  assert.doesNotThrow(() => setup({}, 'confirm'), 'the page asks with its own dialog');
});
