// Another user's profile dialog and the actions taken from it (befriend, write, unfriend).
// Only the reply of the latest open, for the user still shown, is ever used.

import { activityTextFor } from './social-model.js';
import { renderPersonAvatar } from './avatar-view.js';
import { createElement } from './utils/dom.js';
import { VIEW_PROFILE_TEXTS as T, profileActions, removeFriendQuestion } from './profile-model.js';

const VOICE_KICK_ACTION = Object.freeze({ action: 'voice-kick', label: 'Отключить от голосового канала', danger: true });

function setText(element, text) {
  if (element) element.textContent = text;
}

/**
 * @param {object} bindings
 * @param {object} bindings.state
 * @param {object} bindings.ui
 * @param {Function} bindings.apiRequest
 * @param {(text: string) => void} bindings.toast
 * @param {(text: string) => boolean} [bindings.confirm]
 * @param {(silent: boolean) => Promise<void>} bindings.refreshSocial
 * @param {(userId: number) => void} bindings.openDm
 * @param {() => void} bindings.openProfileModal the editor, for the own id
 * @param {(userId: number) => boolean} [bindings.canKickFromVoice] the viewer may disconnect that user
 * @param {(userId: number) => void} [bindings.kickFromVoice] asks, then disconnects from the voice channel
 */
export function initUserProfile(bindings) {
  const { state, ui, toast } = bindings;
  const confirmAction = bindings.confirm || ((text) => globalThis.confirm?.(text) ?? false);
  // Every open takes a new number; a reply carrying an older one is stale.
  let openSeq = 0;
  let shownId = 0;
  let actionBusy = false;

  function isOpenFor(id, seq) {
    return seq === openSeq && shownId === id && ui.userProfileModal && !ui.userProfileModal.hidden;
  }

  function renderActions(profile) {
    const box = ui.viewUserActions;
    if (!box) return;
    const doc = box.ownerDocument;
    const items = profile ? profileActions(profile) : [];
    if (profile && bindings.canKickFromVoice?.(Number(profile.id))) items.push(VOICE_KICK_ACTION);
    box.replaceChildren(...items.map((item) => {
      if (item.note) return createElement(doc, 'p', { className: 'modal-note', text: item.note });
      const className = item.danger ? 'ghost-btn danger' : (item.action === 'dm' || item.action === 'add' ? 'primary-btn' : 'ghost-btn');
      return createElement(doc, 'button', { type: 'button', className, 'data-profile-action': item.action, text: item.label });
    }));
  }

  function showLoading() {
    setText(ui.viewUserName, T.loadingName);
    setText(ui.viewUserCode, T.noCode);
    setText(ui.viewUserOnline, '');
    ui.viewUserOnline?.classList.remove('online');
    setText(ui.viewUserAbout, T.loadingAbout);
    if (ui.viewUserActivitySection) ui.viewUserActivitySection.hidden = true;
    renderPersonAvatar(ui.viewUserAvatar, { nickname: '' });
    renderActions(null);
  }

  function showProfile(profile) {
    setText(ui.viewUserName, profile.nickname || T.noName);
    setText(ui.viewUserCode, profile.friendCode ? `#${profile.friendCode}` : T.noCode);
    setText(ui.viewUserAbout, String(profile.about || '').trim() || T.noAbout);
    const activity = activityTextFor(profile, '');
    setText(ui.viewUserActivity, activity);
    if (ui.viewUserActivitySection) ui.viewUserActivitySection.hidden = !activity;
    setText(ui.viewUserOnline, profile.online ? T.online : T.offline);
    ui.viewUserOnline?.classList.toggle('online', Boolean(profile.online));
    renderPersonAvatar(ui.viewUserAvatar, profile);
    renderActions(profile);
  }

  async function openUserProfile(userId) {
    const id = Number(userId);
    if (!Number.isSafeInteger(id) || id <= 0 || !state.authenticated) return;
    if (id === Number(state.account?.id)) {
      bindings.openProfileModal();
      return;
    }
    openSeq += 1;
    const seq = openSeq;
    shownId = id;
    state.viewingProfile = null;
    showLoading();
    if (ui.userProfileModal) ui.userProfileModal.hidden = false;
    try {
      const reply = await bindings.apiRequest(`/api/users/${id}/profile`);
      if (!isOpenFor(id, seq)) return;
      const profile = reply?.profile && typeof reply.profile === 'object' ? reply.profile : null;
      if (!profile || Number(profile.id) !== id) throw new Error(T.loadFailed);
      state.viewingProfile = profile;
      showProfile(profile);
    } catch (error) {
      if (!isOpenFor(id, seq)) return;
      setText(ui.viewUserName, T.unavailable);
      setText(ui.viewUserAbout, error?.message || T.loadFailed);
    }
  }

  function closeUserProfile() {
    openSeq += 1;
    shownId = 0;
    state.viewingProfile = null;
    if (ui.userProfileModal) ui.userProfileModal.hidden = true;
  }

  const ACTIONS = {
    'voice-kick': async (profile) => {
      bindings.kickFromVoice?.(profile.id);
    },
    async add(profile) {
      const reply = await bindings.apiRequest(`/api/users/${profile.id}/friend-request`, { method: 'POST' });
      toast(reply?.accepted ? T.nowFriends : T.requestSent);
      await bindings.refreshSocial(true);
      if (shownId === profile.id) await openUserProfile(profile.id);
    },
    async dm(profile) {
      closeUserProfile();
      await bindings.openDm(profile.id);
    },
    async remove(profile) {
      if (!confirmAction(removeFriendQuestion(profile.nickname))) return;
      await bindings.apiRequest(`/api/friends/${profile.id}`, { method: 'DELETE' });
      toast(T.removed);
      await bindings.refreshSocial(true);
      if (shownId === profile.id) closeUserProfile();
    },
  };

  async function handleUserProfileAction(event) {
    const button = event?.target?.closest?.('[data-profile-action]');
    const profile = state.viewingProfile;
    const run = ACTIONS[button?.getAttribute('data-profile-action')];
    if (!button || button.disabled || !profile || !run || actionBusy) return;
    actionBusy = true;
    button.disabled = true;
    try {
      await run({ ...profile, id: Number(profile.id) });
    } catch (error) {
      toast(error?.message || T.actionFailed);
    } finally {
      actionBusy = false;
      button.disabled = false;
    }
  }

  ui.viewUserActions?.addEventListener('click', handleUserProfileAction);
  ui.closeUserProfileBtn?.addEventListener('click', closeUserProfile);

  return { openUserProfile, closeUserProfile, handleUserProfileAction };
}
