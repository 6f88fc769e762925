// The own profile editor: nickname, avatar (through the cropper), activity and "about", saved to
// the server in one request.

import { renderAvatar } from './avatar-view.js';
import { ACTIVITY_OPTIONS, PROFILE_TEXTS, profileSaveRequest, serverStoresActivity } from './profile-model.js';

const FOCUS_DELAY_MS = 30;
const LOCAL_ACTIVITY_TOAST_MS = 5200;

/**
 * @param {object} bindings
 * @param {object} bindings.state
 * @param {object} bindings.ui
 * @param {Function} bindings.apiRequest
 * @param {(text: string, ms?: number) => void} bindings.toast
 * @param {(record: object) => void} bindings.applyAccount
 * @param {(message?: string) => void} bindings.handleExpiredSession
 * @param {{cropAvatarFile: (file: Blob) => Promise<string|null>}} bindings.cropper
 * @param {{setItem: Function, removeItem: Function}|null} bindings.storage
 * @param {string} bindings.pendingActivityPrefix
 * @param {() => void} [bindings.closeOtherDialogs] closes the settings and any user profile
 * @param {() => void} [bindings.refreshOwnParticipant] redraws the own voice card
 */
export function initProfileEditor(bindings) {
  const { state, ui, toast } = bindings;
  let saving = false;

  if (ui.profileActivityType && !ui.profileActivityType.options.length) {
    for (const option of ACTIVITY_OPTIONS) {
      ui.profileActivityType.add(new ui.profileActivityType.ownerDocument.defaultView.Option(option.label, option.value));
    }
  }

  function renderPreview() {
    const id = Number(state.account?.id) || 0;
    const name = ui.profileNameInput?.value.trim() || state.account?.nickname || '';
    renderAvatar(ui.profileAvatarPreview, name, state.pendingAvatar, id ? String(id) : name);
  }

  function syncActivityText() {
    const hasType = Boolean(ui.profileActivityType?.value);
    if (!ui.profileActivityText) return;
    ui.profileActivityText.disabled = !hasType;
    if (!hasType) ui.profileActivityText.value = '';
  }

  function openProfileModal() {
    if (!state.authenticated || !ui.profileModal) return;
    bindings.closeOtherDialogs?.();
    const account = state.account;
    state.pendingAvatar = account.avatar || '';
    if (ui.profileNameInput) ui.profileNameInput.value = account.nickname || '';
    if (ui.profileActivityType) ui.profileActivityType.value = account.activityType || '';
    if (ui.profileActivityText) ui.profileActivityText.value = account.activityType ? account.activityText || '' : '';
    if (ui.profileAboutInput) ui.profileAboutInput.value = account.about || '';
    if (ui.profileAvatarInput) ui.profileAvatarInput.value = '';
    syncActivityText();
    renderPreview();
    ui.profileModal.hidden = false;
    setTimeout(() => ui.profileNameInput?.focus(), FOCUS_DELAY_MS);
  }

  function closeProfileModal() {
    if (ui.profileModal) ui.profileModal.hidden = true;
    state.pendingAvatar = '';
  }

  async function pickAvatar() {
    const file = ui.profileAvatarInput?.files?.[0] || null;
    try {
      const avatar = await bindings.cropper.cropAvatarFile(file);
      if (avatar) {
        state.pendingAvatar = avatar;
        renderPreview();
      }
    } catch (error) {
      toast(error?.message || PROFILE_TEXTS.avatarFailed);
    } finally {
      if (ui.profileAvatarInput) ui.profileAvatarInput.value = '';
    }
  }

  function rememberLocalActivity(login, activity) {
    const key = bindings.pendingActivityPrefix + login;
    try {
      if (activity) bindings.storage?.setItem(key, JSON.stringify(activity));
      else bindings.storage?.removeItem(key);
    } catch (error) {
      console.warn('Murmelo could not keep the activity locally:', error);
    }
  }

  async function saveProfile() {
    if (saving || !state.authenticated) return;
    const account = state.account;
    const { problem, body } = profileSaveRequest({
      nickname: ui.profileNameInput?.value,
      login: account.login,
      about: ui.profileAboutInput?.value,
      activityType: ui.profileActivityType?.value,
      activityText: ui.profileActivityText?.value,
      avatar: state.pendingAvatar,
    });
    if (problem) {
      toast(problem);
      return;
    }
    saving = true;
    if (ui.saveProfileBtn) ui.saveProfileBtn.disabled = true;
    try {
      const reply = await bindings.apiRequest('/api/auth/profile', { method: 'PATCH', body });
      const user = reply?.user && typeof reply.user === 'object' ? reply.user : {};
      if (!serverStoresActivity(user) && body.activityType && body.activityText) {
        const activity = { activityType: body.activityType, activityText: body.activityText };
        rememberLocalActivity(account.login, activity);
        bindings.applyAccount({ ...user, ...activity });
        toast(PROFILE_TEXTS.savedLocalActivity, LOCAL_ACTIVITY_TOAST_MS);
      } else {
        rememberLocalActivity(account.login, null);
        bindings.applyAccount(user);
        toast(PROFILE_TEXTS.saved);
      }
      // The own voice card shows the new name and picture.
      bindings.refreshOwnParticipant?.();
      closeProfileModal();
    } catch (error) {
      if (error?.authRequired) bindings.handleExpiredSession(error.message);
      else toast(error?.message || PROFILE_TEXTS.saveFailed);
    } finally {
      saving = false;
      if (ui.saveProfileBtn) ui.saveProfileBtn.disabled = false;
    }
  }

  ui.profileModal?.querySelector('#profileAvatarPickBtn')?.addEventListener('click', () => ui.profileAvatarInput?.click());
  ui.profileAvatarInput?.addEventListener('change', pickAvatar);
  ui.removeAvatarBtn?.addEventListener('click', () => {
    state.pendingAvatar = '';
    renderPreview();
  });
  ui.profileNameInput?.addEventListener('input', renderPreview);
  ui.profileActivityType?.addEventListener('change', syncActivityText);
  ui.cancelProfileBtn?.addEventListener('click', closeProfileModal);
  ui.saveProfileBtn?.addEventListener('click', saveProfile);
  ui.profileModal?.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && !ui.profileModal.hidden) {
      event.preventDefault();
      event.stopPropagation();
      closeProfileModal();
    } else if (event.key === 'Enter' && event.target?.tagName === 'INPUT' && event.target.type === 'text') {
      // Enter goes through the same busy check as the button.
      event.preventDefault();
      saveProfile();
    }
  });

  return {
    openProfileModal, closeProfileModal, saveProfile, pickAvatar,
  };
}
