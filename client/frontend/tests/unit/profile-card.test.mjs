// The own profile card and the account block of the settings, on the real markup.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadIndexPage, spokenText } from './page-fixture.mjs';
import { buildUi, createInitialState } from '../../core/shared.js';
import { initProfileCard } from '../../people/profile-card.js';

function setup(without = '') {
  const window = loadIndexPage();
  const ui = buildUi(window.document);
  const state = createInitialState({});
  const events = [];
  const bindings = {
    state, ui,
    openProfileModal: () => events.push('editor'),
    onAdminVisibility: (visible) => events.push(`admin ${visible}`),
    onSignedOut: () => events.push('signed out'),
  };
  delete bindings[without];
  const card = initProfileCard(bindings);
  return { ui, state, card, events };
}

test('signed in: the card and the account block show the account; the admin section follows the flag', () => {
  const t = setup();
  Object.assign(t.state, { authenticated: true, sessionToken: 't' });
  Object.assign(t.state.account, {
    id: 12, login: 'anna', nickname: 'Анна', friendCode: '042042', isAdmin: true, activityType: 'playing', activityText: 'шахматы',
  });
  t.card.applyProfileUi();
  t.card.renderAccountSettings();
  assert.deepEqual([t.ui.myProfileName, t.ui.myProfileActivity, t.ui.myProfileLogin, t.ui.myAvatar].map((el) => el.textContent),
    ['Анна', '🎮 Играет в шахматы', '@anna', 'А']);
  assert.equal(spokenText(t.ui.profileButton), 'Профиль: Анна 🎮 Играет в шахматы @anna', 'named by what it shows, initials left out');
  assert.deepEqual([t.ui.settingsAccountLogin, t.ui.settingsAccountNickname, t.ui.settingsAccountRole, t.ui.settingsFriendCode]
    .map((el) => el.textContent), ['@anna', 'Анна', 'Администратор', '042042']);
  assert.equal(t.ui.profileFriendCodeValue.textContent, '042042');
  assert.equal(t.ui.adminSettingsSection.hidden, false);
  t.card.renderAccountSettings();
  assert.deepEqual(t.events, ['admin true'], 'told only when the visibility changes');
  t.ui.profileButton.click();
  assert.deepEqual(t.events, ['admin true', 'editor']);
});

test('signed out: fall-back texts, no admin section, and the account\'s dialogs are closed', () => {
  const t = setup();
  t.ui.adminSettingsSection.hidden = false;
  t.card.applyProfileUi();
  t.card.renderAccountSettings();
  assert.deepEqual([t.ui.myProfileName, t.ui.myProfileActivity, t.ui.myProfileLogin].map((el) => el.textContent),
    ['Профиль', 'В сети', 'Аккаунт']);
  assert.deepEqual([t.ui.settingsAccountLogin, t.ui.settingsAccountNickname, t.ui.settingsAccountRole, t.ui.settingsFriendCode]
    .map((el) => el.textContent), ['—', '—', 'Пользователь', '------']);
  assert.equal(t.ui.adminSettingsSection.hidden, true);
  assert.deepEqual(t.events, ['signed out', 'admin false']);
});

test('a missing binding stops the start with its name', () => {
  for (const name of ['state', 'ui', 'openProfileModal', 'onAdminVisibility', 'onSignedOut']) {
    assert.throws(() => setup(name), { name: 'TypeError', message: `Murmelo profile card needs ${name}` }, name);
  }
});
