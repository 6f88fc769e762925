// The own profile editor on the real markup: what is saved, what a server without activities
// leaves to the page, and failures.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadIndexPage, flushMicrotasks } from './page-fixture.mjs';
import { buildUi, createInitialState } from '../../core/shared.js';
import { normalizeAccount } from '../../core/account-model.js';
import { initProfileEditor } from '../../people/profile-editor.js';

function setup(reply, without = '', extra = {}) {
  const window = loadIndexPage();
  const ui = buildUi(window.document);
  const state = createInitialState({});
  Object.assign(state, { authenticated: true, sessionToken: 't' });
  Object.assign(state.account, { id: 7, login: 'anna', nickname: 'Аня', avatar: 'data:image/jpeg;base64,OLD', friendCode: '123456' });
  const stored = new Map();
  const toasts = [];
  const requests = [];
  const events = [];
  const bindings = {
    state, ui, toast: (text, ms) => toasts.push(ms ? `${text} (${ms})` : text),
    applyAccount: (record) => { state.account = normalizeAccount(record, state.account); },
    handleExpiredSession: () => toasts.push('expired'),
    cropper: { cropAvatarFile: async () => 'data:image/jpeg;base64,NEW' },
    storage: { setItem: (k, v) => stored.set(k, v), removeItem: (k) => stored.delete(k) },
    pendingActivityPrefix: 'murmeloPendingActivity:',
    closeOtherDialogs: () => events.push('close others'),
    refreshOwnParticipant: () => events.push('own card'),
    apiRequest: async (path, options) => {
      requests.push({ path, ...options });
      if (reply instanceof Error) throw reply;
      return reply(options.body);
    },
  };
  delete bindings[without];
  const editor = initProfileEditor({ ...bindings, ...extra });
  const fill = ({ nickname, type, text, about }) => {
    if (nickname !== undefined) ui.profileNameInput.value = nickname;
    if (type !== undefined) {
      ui.profileActivityType.value = type;
      ui.profileActivityType.dispatchEvent(new window.Event('change'));
    }
    if (text !== undefined) ui.profileActivityText.value = text;
    if (about !== undefined) ui.profileAboutInput.value = about;
  };
  return { window, ui, state, editor, stored, toasts, requests, events, fill };
}

test('opening fills the form from the account; the activity text waits for a type', () => {
  const t = setup(() => ({}));
  t.editor.openProfileModal();
  assert.equal(t.ui.profileModal.hidden, false);
  assert.equal(t.ui.profileNameInput.value, 'Аня');
  assert.deepEqual([...t.ui.profileActivityType.options].map((o) => o.textContent),
    ['Нет активности', '🎮 Играет', '🎵 Слушает', '👀 Смотрит', '💬 Своя активность']);
  assert.equal(t.ui.profileActivityText.disabled, true);
  assert.equal(t.ui.profileAvatarPreview.classList.contains('has-image'), true);
  t.fill({ type: 'playing', text: 'шахматы' });
  assert.equal(t.ui.profileActivityText.disabled, false);
  t.fill({ type: '' });
  assert.equal(t.ui.profileActivityText.value, '', 'clearing the type empties the text');
  t.ui.removeAvatarBtn.click();
  assert.equal(t.ui.profileAvatarPreview.textContent, 'А');
});

test('a server that keeps activities: the reply is applied and no local copy stays', async () => {
  const t = setup((body) => ({ user: { ...body, id: 7, login: 'anna' } }));
  t.stored.set('murmeloPendingActivity:anna', '{"activityType":"custom","activityText":"старое"}');
  t.editor.openProfileModal();
  t.fill({ nickname: ' Анна ', type: 'listening', text: ' джаз ', about: 'о себе' });
  t.ui.saveProfileBtn.click();
  await flushMicrotasks();
  assert.deepEqual(t.requests[0].body, {
    nickname: 'Анна', avatar: 'data:image/jpeg;base64,OLD', about: 'о себе', activityType: 'listening', activityText: 'джаз',
  });
  assert.deepEqual(t.toasts, ['Профиль сохранён']);
  assert.equal(t.state.account.nickname, 'Анна');
  assert.equal(t.stored.size, 0);
  assert.equal(t.ui.profileModal.hidden, true);
  assert.deepEqual(t.events, ['close others', 'own card'], 'other dialogs close on open; the own voice card is redrawn');
});

test('a server without activities: the chosen one is kept on this computer and shown', async () => {
  const t = setup((body) => ({ user: { id: 7, login: 'anna', nickname: body.nickname, avatar: body.avatar } }));
  t.editor.openProfileModal();
  t.fill({ type: 'playing', text: 'шахматы' });
  t.ui.saveProfileBtn.click();
  await flushMicrotasks();
  assert.deepEqual(JSON.parse(t.stored.get('murmeloPendingActivity:anna')), { activityType: 'playing', activityText: 'шахматы' });
  assert.equal(t.state.account.activityText, 'шахматы');
  assert.deepEqual(t.toasts, ['Профиль сохранён. Активность синхронизируется после обновления сервера. (5200)']);
});

test('failures: the message or the fall-back, an expired session ends it; the button always comes back', async () => {
  const cases = [
    [Object.assign(new Error('Недопустимый аватар'), { status: 400 }), 'Недопустимый аватар'],
    [new Error(''), 'Не удалось сохранить профиль'],
    [Object.assign(new Error('x'), { authRequired: true }), 'expired'],
  ];
  for (const [error, shown] of cases) {
    const t = setup(error);
    t.editor.openProfileModal();
    t.ui.saveProfileBtn.click();
    assert.equal(t.ui.saveProfileBtn.disabled, true, 'no second save while one runs');
    await flushMicrotasks();
    assert.deepEqual(t.toasts, [shown]);
    assert.equal(t.ui.saveProfileBtn.disabled, false);
    assert.equal(t.ui.profileModal.hidden, false, 'the input is still there');
  }
});

test('a missing binding stops the start with its name; a device without storage is allowed', async () => {
  const required = [
    'state', 'ui', 'apiRequest', 'toast', 'applyAccount', 'handleExpiredSession', 'cropper', 'storage',
    'pendingActivityPrefix', 'closeOtherDialogs', 'refreshOwnParticipant',
  ];
  for (const name of required) {
    assert.throws(() => setup(() => ({}), name), { name: 'TypeError', message: `Murmelo profile editor needs ${name}` }, name);
  }
  const bare = setup((body) => ({ user: { id: 7, login: 'anna', nickname: body.nickname } }), '', { storage: null });
  bare.editor.openProfileModal();
  bare.fill({ type: 'playing', text: 'шахматы' });
  bare.ui.saveProfileBtn.click();
  await flushMicrotasks();
  assert.equal(bare.state.account.activityText, 'шахматы', 'shown even when it cannot be kept');
});
