// Another user's profile dialog and the actions taken from it (befriend, write, unfriend; the guild
// actions once the roles feature provides them). Only the reply of the latest open, for the
// user still shown, is ever used.

import { activityTextFor } from '../core/social-model.js';
import { findGuild } from '../community/model.js';
import { renderPersonAvatar } from './avatar-view.js';
import { createElement } from '../utils/dom.js';
import {
  VIEW_PROFILE_TEXTS as T, guildMemberActions, guildProfileContext, guildProfileLine, profileActions,
  removeFriendQuestion,
} from './profile-model.js';

const MEMBER_ACTIONS = new Set(['guild-role', 'guild-kick']);

const VOICE_KICK_ACTION = Object.freeze({ action: 'voice-kick', label: 'Отключить от голосового канала', danger: true });

// What initUserProfile needs; it throws naming the ones missing.
const USER_PROFILE_BINDINGS = Object.freeze([
  'state', 'ui', 'apiRequest', 'toast', 'refreshSocial', 'openDm', 'openProfileModal', 'openImage',
  'memberActionAvailable', 'runMemberAction', 'canKickFromVoice', 'kickFromVoice',
]);

function setText(element, text) {
  if (element) element.textContent = text;
}

function actionsOf(bindings, profile) {
  if (!profile) return [];
  const member = guildMemberActions(profile.guild).filter((item) => bindings.memberActionAvailable(item.action));
  const voice = bindings.canKickFromVoice(Number(profile.id)) ? [VOICE_KICK_ACTION] : [];
  return [...profileActions(profile), ...member, ...voice];
}

function renderGuildLine(ui, profile) {
  // Not in the fixed element map: only this dialog uses it.
  const line = ui.userProfileModal?.querySelector('#viewUserGuild');
  if (!line) return;
  line.textContent = profile?.guild ? guildProfileLine(profile.guild) : '';
  line.hidden = !profile?.guild;
}

// The avatar opens the picture viewer when it shows a picture.
function syncAvatarViewer(ui) {
  const avatar = ui.viewUserAvatar;
  if (!avatar) return;
  const zoomable = Boolean(avatar.getAttribute('data-avatar-src'));
  avatar.classList.toggle('zoomable', zoomable);
  if (zoomable) {
    avatar.setAttribute('tabindex', '0');
    avatar.setAttribute('role', 'button');
    avatar.setAttribute('aria-label', T.openAvatar);
  } else {
    avatar.removeAttribute('tabindex');
    avatar.setAttribute('role', 'img');
    avatar.setAttribute('aria-label', 'Аватар');
  }
}

function renderActions(ui, actions) {
  const box = ui.viewUserActions;
  if (!box) return;
  const doc = box.ownerDocument;
  box.replaceChildren(...actions.map((item) => {
    if (item.note) return createElement(doc, 'p', { className: 'modal-note', text: item.note });
    const className = item.danger ? 'ghost-btn danger' : (item.action === 'dm' || item.action === 'add' ? 'primary-btn' : 'ghost-btn');
    return createElement(doc, 'button', { type: 'button', className, 'data-profile-action': item.action, text: item.label });
  }));
}

function showLoading(ui) {
  setText(ui.viewUserName, T.loadingName);
  setText(ui.viewUserCode, T.noCode);
  setText(ui.viewUserOnline, '');
  ui.viewUserOnline?.classList.remove('online');
  setText(ui.viewUserAbout, T.loadingAbout);
  if (ui.viewUserActivitySection) ui.viewUserActivitySection.hidden = true;
  renderPersonAvatar(ui.viewUserAvatar, { nickname: '' });
  syncAvatarViewer(ui);
  renderGuildLine(ui, null);
  renderActions(ui, []);
}

function showProfile(ui, profile, actions) {
  setText(ui.viewUserName, profile.nickname || T.noName);
  setText(ui.viewUserCode, profile.friendCode ? `#${profile.friendCode}` : T.noCode);
  setText(ui.viewUserAbout, String(profile.about || '').trim() || T.noAbout);
  const activity = activityTextFor(profile, '');
  setText(ui.viewUserActivity, activity);
  if (ui.viewUserActivitySection) ui.viewUserActivitySection.hidden = !activity;
  setText(ui.viewUserOnline, profile.online ? T.online : T.offline);
  ui.viewUserOnline?.classList.toggle('online', Boolean(profile.online));
  renderPersonAvatar(ui.viewUserAvatar, profile);
  syncAvatarViewer(ui);
  renderGuildLine(ui, profile);
  renderActions(ui, actions);
}

function openAvatar(ui, bindings) {
  const src = ui.viewUserAvatar?.getAttribute('data-avatar-src');
  if (src) bindings.openImage(src, ui.viewUserName?.textContent || '');
}

// The actions on a shown profile, by their button's name. Guild member actions go to their provider.
function profileActionRunners(dialog) {
  const { bindings } = dialog;
  return {
    'voice-kick': async (profile) => {
      bindings.kickFromVoice(profile.id);
    },
    async add(profile) {
      const reply = await bindings.apiRequest(`/api/users/${profile.id}/friend-request`, { method: 'POST' });
      bindings.toast(reply?.accepted ? T.nowFriends : T.requestSent);
      await bindings.refreshSocial(true);
      if (dialog.shownId === profile.id) await dialog.openUserProfile(profile.id);
    },
    async dm(profile) {
      dialog.closeUserProfile();
      await bindings.openDm(profile.id);
    },
    async remove(profile) {
      if (!dialog.confirmAction(removeFriendQuestion(profile.nickname))) return;
      await bindings.apiRequest(`/api/friends/${profile.id}`, { method: 'DELETE' });
      bindings.toast(T.removed);
      await bindings.refreshSocial(true);
      if (dialog.shownId === profile.id) dialog.closeUserProfile();
    },
  };
}

function wireDialog(ui, { handleUserProfileAction, closeUserProfile, showAvatar }) {
  ui.viewUserActions?.addEventListener('click', handleUserProfileAction);
  ui.closeUserProfileBtn?.addEventListener('click', closeUserProfile);
  ui.viewUserAvatar?.addEventListener('click', showAvatar);
  ui.viewUserAvatar?.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    showAvatar();
  });
}

/**
 * @param {object} bindings
 * @param {object} bindings.state
 * @param {object} bindings.ui
 * @param {Function} bindings.apiRequest
 * @param {(text: string) => void} bindings.toast
 * @param {(text: string) => boolean} [bindings.confirm] the page's own dialog by default
 * @param {(silent: boolean) => Promise<void>} bindings.refreshSocial
 * @param {(userId: number) => void} bindings.openDm
 * @param {() => void} bindings.openProfileModal the editor, for the own id
 * @param {(src: string, alt: string) => void} bindings.openImage the picture viewer, for the avatar
 * @param {(action: string) => boolean} bindings.memberActionAvailable whether a guild action has a
 *   provider; actions without one stay hidden
 * @param {(action: string, profile: object) => Promise<void>|void} bindings.runMemberAction
 * @param {(userId: number) => boolean} bindings.canKickFromVoice the viewer may disconnect that user
 * @param {(userId: number) => void} bindings.kickFromVoice asks, then disconnects from the voice channel
 */
export function initUserProfile(bindings) {
  const missing = USER_PROFILE_BINDINGS.filter((name) => bindings?.[name] === undefined);
  if (missing.length) throw new TypeError(`Murmelo user profile needs ${missing.join(', ')}`);
  const { state, ui } = bindings;
  // Every open takes a new number; a reply carrying an older one is stale.
  let openSeq = 0;
  let actionBusy = false;
  const dialog = {
    bindings,
    shownId: 0,
    confirmAction: bindings.confirm || ((text) => globalThis.confirm?.(text) ?? false),
    openUserProfile,
    closeUserProfile,
  };

  function isOpenFor(id, seq) {
    return seq === openSeq && dialog.shownId === id && ui.userProfileModal && !ui.userProfileModal.hidden;
  }

  async function loadProfile(id, seq) {
    try {
      const reply = await bindings.apiRequest(`/api/users/${id}/profile`);
      if (!isOpenFor(id, seq)) return;
      const profile = reply?.profile && typeof reply.profile === 'object' ? reply.profile : null;
      if (!profile || Number(profile.id) !== id) throw new Error(T.loadFailed);
      // A person in the active guild carries their place in it, for the guild actions.
      const guild = profile.isBot ? null : guildProfileContext(findGuild(state.social, state.activeGuildId), id);
      state.viewingProfile = { ...profile, guild };
      showProfile(ui, state.viewingProfile, actionsOf(bindings, state.viewingProfile));
    } catch (error) {
      if (!isOpenFor(id, seq)) return;
      setText(ui.viewUserName, T.unavailable);
      setText(ui.viewUserAbout, error?.message || T.loadFailed);
    }
  }

  async function openUserProfile(userId) {
    const id = Number(userId);
    if (!Number.isSafeInteger(id) || id <= 0 || !state.authenticated) return;
    if (id === Number(state.account?.id)) {
      bindings.openProfileModal();
      return;
    }
    openSeq += 1;
    dialog.shownId = id;
    state.viewingProfile = null;
    showLoading(ui);
    if (ui.userProfileModal) ui.userProfileModal.hidden = false;
    await loadProfile(id, openSeq);
  }

  function closeUserProfile() {
    openSeq += 1;
    dialog.shownId = 0;
    state.viewingProfile = null;
    if (ui.userProfileModal) ui.userProfileModal.hidden = true;
  }

  const runners = profileActionRunners(dialog);

  async function handleUserProfileAction(event) {
    const button = event?.target?.closest?.('[data-profile-action]');
    const profile = state.viewingProfile;
    const name = button?.getAttribute('data-profile-action');
    const run = MEMBER_ACTIONS.has(name) ? (p) => bindings.runMemberAction(name, p) : runners[name];
    if (!button || button.disabled || !profile || !run || actionBusy) return;
    actionBusy = true;
    button.disabled = true;
    try {
      await run({ ...profile, id: Number(profile.id) });
    } catch (error) {
      bindings.toast(error?.message || T.actionFailed);
    } finally {
      actionBusy = false;
      button.disabled = false;
    }
  }

  wireDialog(ui, { handleUserProfileAction, closeUserProfile, showAvatar: () => openAvatar(ui, bindings) });
  return { openUserProfile, closeUserProfile, handleUserProfileAction };
}
