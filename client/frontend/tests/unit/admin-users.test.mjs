// The administration list on the real markup with a scripted server.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadIndexPage, flushMicrotasks } from './page-fixture.mjs';
import { buildUi, createInitialState } from '../../core/shared.js';
import { initAdminUsers } from '../../people/admin-users.js';

const USERS = [
  { id: 1, login: 'root', nickname: 'Админ', isAdmin: true, self: true, online: true, activeSessions: 1, createdAt: 1760000000, lastLoginAt: 1760000100 },
  { id: 2, login: 'boris', nickname: 'Борис', lastLoginAt: 0, activeSessions: 3 },
  { id: 3, login: 'vera.k', nickname: 'Вера' },
];

function setup({ confirmAnswer = true, replies = {}, without = '' } = {}) {
  const window = loadIndexPage();
  const ui = buildUi(window.document);
  const state = createInitialState({});
  Object.assign(state, { authenticated: true, sessionToken: 't' });
  Object.assign(state.account, { id: 1, isAdmin: true });
  const requests = [];
  const toasts = [];
  const questions = [];
  const copies = [];
  const bindings = {
    state, ui, toast: (text) => toasts.push(text),
    confirm: (text) => { questions.push(text); return confirmAnswer; },
    handleExpiredSession: () => toasts.push('expired'),
    copyText: async (field, text) => { copies.push(text); return true; },
    apiRequest: async (path, options = {}) => {
      requests.push(`${options.method || 'GET'} ${path}${options.body ? ` ${JSON.stringify(options.body)}` : ''}`);
      const reply = replies[path];
      if (reply instanceof Error) throw reply;
      return reply ?? (path === '/api/admin/users' ? { users: USERS } : {});
    },
  };
  delete bindings[without];
  const admin = initAdminUsers(bindings);
  const card = (id) => ui.adminUsersList.querySelector(`[data-user-id="${id}"]`);
  const button = (id, action) => card(id).querySelector(`[data-admin-action="${action}"]`);
  return { window, ui, state, admin, requests, toasts, questions, copies, card, button };
}

test('before the first load, while loading, found and not found', async () => {
  const t = setup();
  t.admin.renderAdminUsers();
  assert.equal(t.ui.adminUsersList.textContent, 'Список пользователей загрузится при открытии настроек.');
  const loading = t.admin.loadAdminUsers(true);
  assert.equal(t.ui.adminUsersList.textContent, 'Загружаем пользователей…');
  assert.equal(t.ui.adminRefreshUsersBtn.disabled, true);
  await loading;
  assert.equal(t.ui.adminRefreshUsersBtn.disabled, false);
  assert.equal(t.ui.adminUsersList.querySelectorAll('.admin-user-card').length, 3);
  assert.match(t.card(2).textContent, /Последний вход: —/);
  assert.match(t.card(1).textContent, /Это ты/);

  t.ui.adminUserSearch.value = 'VERA.';
  t.ui.adminUserSearch.dispatchEvent(new t.window.Event('input'));
  assert.deepEqual([...t.ui.adminUsersList.querySelectorAll('.admin-user-card')].map((c) => c.dataset.userId), ['3']);
  t.ui.adminUserSearch.value = 'никто';
  t.ui.adminUserSearch.dispatchEvent(new t.window.Event('input'));
  assert.equal(t.ui.adminUsersList.textContent, 'Ничего не найдено.');
});

test('the own card has every button disabled, and a forced action on it sends nothing', async () => {
  const t = setup();
  await t.admin.loadAdminUsers(true);
  const own = ['reset', 'sessions', 'role'].map((action) => t.button(1, action));
  assert.deepEqual(own.map((b) => b.disabled), [true, true, true]);
  own[0].disabled = false;
  own[0].click();
  await flushMicrotasks();
  assert.deepEqual(t.requests, ['GET /api/admin/users']);
  assert.deepEqual(t.questions, []);
});

test('a cancelled question sends nothing and gives the button back', async () => {
  const t = setup({ confirmAnswer: false });
  await t.admin.loadAdminUsers(true);
  t.button(2, 'role').click();
  await flushMicrotasks();
  assert.deepEqual(t.questions, ['Выдать права администратора для Борис (@boris)?']);
  assert.deepEqual(t.requests, ['GET /api/admin/users']);
  assert.equal(t.button(2, 'role').disabled, false);
});

test('a reset shows the temporary password once; after closing, copying does nothing', async () => {
  const t = setup({ replies: { '/api/admin/users/2/reset-password': { temporaryPassword: 'Tmp-9x7q-2kd' } } });
  await t.admin.loadAdminUsers(true);
  t.button(2, 'reset').click();
  await flushMicrotasks();
  assert.deepEqual(t.requests.slice(0, 2), ['GET /api/admin/users', 'POST /api/admin/users/2/reset-password']);
  assert.equal(t.ui.adminTempPasswordModal.hidden, false);
  assert.equal(t.ui.adminTempPasswordUser.textContent, 'Борис (@boris)');
  assert.equal(t.ui.adminTempPasswordValue.value, 'Tmp-9x7q-2kd');
  assert.ok(t.toasts.includes('Пароль сброшен. Временный пароль показан один раз.'));
  await flushMicrotasks();
  assert.equal(t.requests.at(-1), 'GET /api/admin/users', 'the list reloads quietly');

  t.ui.copyTempPasswordBtn.click();
  await flushMicrotasks();
  assert.deepEqual(t.copies, ['Tmp-9x7q-2kd']);
  assert.equal(t.toasts.at(-1), 'Временный пароль скопирован');

  t.ui.closeTempPasswordBtn.click();
  assert.equal(t.ui.adminTempPasswordModal.hidden, true);
  assert.equal(t.ui.adminTempPasswordValue.value, '—');
  t.ui.copyTempPasswordBtn.click();
  await flushMicrotasks();
  assert.deepEqual(t.copies, ['Tmp-9x7q-2kd'], 'nothing left to copy');
});

test('failures: the server\'s text or the fall-back, an expired session ends it, the list stays', async () => {
  const refused = Object.assign(new Error('Нельзя изменить собственный аккаунт'), { status: 400 });
  const t = setup({ replies: { '/api/admin/users/3/revoke-sessions': refused, '/api/admin/users/2/role': new Error('') } });
  await t.admin.loadAdminUsers(true);
  t.button(3, 'sessions').click();
  await flushMicrotasks();
  t.button(2, 'role').click();
  await flushMicrotasks();
  assert.deepEqual(t.toasts, ['Нельзя изменить собственный аккаунт', 'Административная операция не выполнена']);
  assert.equal(t.ui.adminUsersList.querySelectorAll('.admin-user-card').length, 3);

  const expired = setup({ replies: { '/api/admin/users': Object.assign(new Error('Сессия истекла'), { authRequired: true }) } });
  await expired.admin.loadAdminUsers(false);
  assert.deepEqual(expired.toasts, ['expired']);
});

test('nothing for an account without the right', async () => {
  const t = setup();
  t.state.account.isAdmin = false;
  await t.admin.loadAdminUsers(false);
  assert.deepEqual(t.requests, []);
  t.admin.renderAdminUsers();
  assert.equal(t.ui.adminUsersList.children.length, 0);
});

test('a missing binding stops the start with its name; the dialog and the clipboard have defaults', () => {
  for (const name of ['state', 'ui', 'apiRequest', 'toast', 'handleExpiredSession']) {
    assert.throws(() => setup({ without: name }), { name: 'TypeError', message: `Murmelo admin users needs ${name}` }, name);
  }
  for (const name of ['confirm', 'copyText']) assert.doesNotThrow(() => setup({ without: name }), name);
});
