import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  adminActionPlan, adminCardModel, adminUsersFromReply, filterAdminUsers, formatAdminDate, tempPasswordUserLabel,
} from '../../people/admin-model.js';

const user = (fields) => adminUsersFromReply({ users: [{ id: 5, login: 'boris', nickname: 'Борис', ...fields }] })[0];

test('dates: 0, missing and unusable values read "—"; real ones as a Russian short date and time', () => {
  for (const value of [0, undefined, null, -5, 'завтра', Number.NaN, 1e20]) assert.equal(formatAdminDate(value), '—', String(value));
  const seconds = 1760000000;
  assert.equal(formatAdminDate(seconds), new Date(seconds * 1000).toLocaleString('ru-RU', { dateStyle: 'short', timeStyle: 'short' }));
  assert.match(formatAdminDate(seconds), /^\d\d\.\d\d\.\d\d\d\d, \d\d:\d\d$/);
});

test('the list reply is made safe: a non-list is empty, records without an id are dropped', () => {
  assert.deepEqual(adminUsersFromReply({ users: 'x' }), []);
  assert.deepEqual(adminUsersFromReply(null), []);
  const [only] = adminUsersFromReply({ users: [{ login: 'x' }, null, { id: '9', login: 7, isAdmin: 'yes', activeSessions: -2 }] });
  assert.deepEqual(only, {
    id: 9, login: '', nickname: '', isAdmin: false, online: false, mustChangePassword: false, self: false, createdAt: 0, lastLoginAt: 0, activeSessions: 0,
  });
});

test('search matches nickname or login anywhere, ignoring case', () => {
  const users = adminUsersFromReply({ users: [
    { id: 1, login: 'anna.p', nickname: 'Анна' }, { id: 2, login: 'boris', nickname: 'Борис' }, { id: 3, login: 'vera', nickname: 'ВЕРА' },
  ] });
  const ids = (text) => filterAdminUsers(users, text).map((u) => u.id);
  assert.deepEqual(ids(''), [1, 2, 3]);
  assert.deepEqual(ids('NA.'), [1]);
  assert.deepEqual(ids('бор'), [2]);
  assert.deepEqual(ids('вера'), [3]);
  assert.deepEqual(ids('  r  '), [2, 3]);
  assert.deepEqual(ids('никто'), []);
});

test('cards: badges by state, the facts line, and all buttons disabled on the own card', () => {
  const other = adminCardModel(user({ isAdmin: true, online: true, mustChangePassword: true, activeSessions: 2 }), 1);
  assert.deepEqual(other.badges.map((b) => b.text), ['Админ', 'Онлайн', 'Смена пароля']);
  assert.equal(other.name, 'Борис');
  assert.equal(other.login, '@boris');
  assert.equal(other.facts, 'Регистрация: — · Последний вход: — · Сессий: 2');
  assert.deepEqual(other.buttons.map((b) => [b.action, b.text, b.danger]),
    [['reset', 'Сбросить пароль', false], ['sessions', 'Завершить сессии', false], ['role', 'Убрать админа', true]]);
  assert.equal(other.disabled, false);

  const plain = adminCardModel(user({ nickname: '' }), 1);
  assert.equal(plain.name, 'Без ника');
  assert.deepEqual(plain.badges.map((b) => b.text), ['Офлайн']);
  assert.equal(plain.buttons[2].text, 'Сделать админом');

  assert.equal(adminCardModel(user({ self: true }), 1).disabled, true, 'marked self by the server');
  const byId = adminCardModel(user({}), 5);
  assert.equal(byId.disabled, true, 'the own id without the flag');
  assert.ok(byId.badges.some((b) => b.text === 'Это ты'));
});

test('each action asks its question and sends its request', () => {
  const boris = user({});
  assert.deepEqual(adminActionPlan('reset', boris), {
    question: 'Сбросить пароль для Борис (@boris)? Все его активные сессии будут завершены.',
    path: '/api/admin/users/5/reset-password', method: 'POST', body: undefined, done: 'Пароль сброшен. Временный пароль показан один раз.',
  });
  assert.equal(adminActionPlan('sessions', boris).question, 'Завершить все сессии Борис (@boris)?');
  assert.deepEqual(adminActionPlan('role', boris), {
    question: 'Выдать права администратора для Борис (@boris)?', path: '/api/admin/users/5/role', method: 'PATCH', body: { isAdmin: true }, done: 'Права администратора выданы',
  });
  const demote = adminActionPlan('role', user({ isAdmin: true }));
  assert.equal(demote.question, 'Снять права администратора для Борис (@boris)?');
  assert.deepEqual(demote.body, { isAdmin: false });
  assert.equal(demote.done, 'Права администратора сняты');
  assert.equal(adminActionPlan('delete', boris), null);
  assert.equal(tempPasswordUserLabel(boris), 'Борис (@boris)');
  assert.equal(tempPasswordUserLabel({ login: 'boris', nickname: '' }), '@boris');
});
