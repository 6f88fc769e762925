// The signed-in user's face in the page: the profile card of the left column, the account block
// of the settings window (which also decides whether the administration section is shown), and
// the avatars of the own card and the right-hand member list.

import { activityTextFor } from '../core/social-model.js';
import { renderAvatar, renderPersonAvatar } from './avatar-view.js';
import { serverContextGuild } from '../server-context.js';

// What initProfileCard needs; it throws naming the ones missing.
const PROFILE_CARD_BINDINGS = Object.freeze(['state', 'ui', 'openProfileModal', 'onAdminVisibility', 'onSignedOut']);

function setText(element, text) {
  if (element) element.textContent = text;
}

/**
 * @param {object} bindings
 * @param {object} bindings.state
 * @param {object} bindings.ui
 * @param {() => void} bindings.openProfileModal the profile card's click
 * @param {(visible: boolean) => void} bindings.onAdminVisibility after the admin section is shown or hidden
 * @param {() => void} bindings.onSignedOut closes what belongs to the account that has gone
 */
export function initProfileCard(bindings) {
  const missing = PROFILE_CARD_BINDINGS.filter((name) => bindings?.[name] === undefined);
  if (missing.length) throw new TypeError(`Murmelo profile card needs ${missing.join(', ')}`);
  const { state, ui } = bindings;

  function renderOwnAvatar(element) {
    const account = state.account || {};
    const id = Number(account.id) || 0;
    renderAvatar(element, account.nickname || '', account.avatar, id ? String(id) : account.nickname || '');
  }

  function applyProfileUi() {
    const account = state.account || {};
    setText(ui.myProfileName, account.nickname || 'Профиль');
    setText(ui.myProfileActivity, activityTextFor(account, 'В сети'));
    setText(ui.myProfileLogin, account.login ? `@${account.login}` : 'Аккаунт');
    renderOwnAvatar(ui.myAvatar);
    // Dialogs sit outside the application screen and would stay over the sign-in screen.
    if (!state.authenticated) bindings.onSignedOut();
  }

  function renderAccountSettings() {
    const account = state.account || {};
    const login = account.login ? `@${account.login}` : '—';
    setText(ui.settingsAccountLogin, login);
    setText(ui.settingsAccountNickname, account.nickname || '—');
    setText(ui.settingsAccountRole, account.isAdmin ? 'Администратор' : 'Пользователь');
    setText(ui.settingsFriendCode, account.friendCode || '------');
    setText(ui.profileLoginValue, login);
    setText(ui.profileFriendCodeValue, account.friendCode || '------');
    const section = ui.adminSettingsSection;
    if (section) {
      const visible = Boolean(account.isAdmin && state.authenticated);
      const changed = section.hidden === visible;
      section.hidden = !visible;
      if (changed) bindings.onAdminVisibility(visible);
    }
  }

  // Runs after every layout render: the own card and the member list of the guild in context.
  function syncAvatars() {
    renderOwnAvatar(ui.myAvatar);
    const guild = serverContextGuild(state);
    const list = ui.rightGuildMembersList;
    if (!guild || !list) return;
    const members = new Map((guild.members || []).map((m) => [String(Number(m?.id) || 0), m]));
    for (const el of list.querySelectorAll('[data-right-member-avatar]')) {
      const member = members.get(el.getAttribute('data-right-member-avatar'));
      if (member) renderPersonAvatar(el, member);
    }
  }

  ui.profileButton?.addEventListener('click', () => bindings.openProfileModal());

  return { applyProfileUi, renderAccountSettings, syncAvatars };
}
