// The own profile editor: nickname, avatar (through the cropper), activity and "about", saved to
// the server in one request.

import { renderAvatar } from './avatar-view.js';
import { ACTIVITY_OPTIONS, PROFILE_TEXTS, profileSaveRequest, serverStoresActivity } from './profile-model.js';

const FOCUS_DELAY_MS = 30;
const LOCAL_ACTIVITY_TOAST_MS = 5200;

// What initProfileEditor needs; it throws naming the ones missing.
const PROFILE_EDITOR_BINDINGS = Object.freeze([
  'state', 'ui', 'apiRequest', 'toast', 'applyAccount', 'handleExpiredSession', 'cropper', 'storage',
  'pendingActivityPrefix', 'closeOtherDialogs', 'refreshOwnParticipant',
]);

function fillActivityOptions(select) {
  if (!select || select.options.length) return;
  for (const option of ACTIVITY_OPTIONS) select.add(new select.ownerDocument.defaultView.Option(option.label, option.value));
}

function renderPreview({ state, ui }) {
  const id = Number(state.account?.id) || 0;
  const name = ui.profileNameInput?.value.trim() || state.account?.nickname || '';
  renderAvatar(ui.profileAvatarPreview, name, state.pendingAvatar, id ? String(id) : name);
}

function syncActivityText(ui) {
  const hasType = Boolean(ui.profileActivityType?.value);
  if (!ui.profileActivityText) return;
  ui.profileActivityText.disabled = !hasType;
  if (!hasType) ui.profileActivityText.value = '';
}

function fillForm(ui, account) {
  if (ui.profileNameInput) ui.profileNameInput.value = account.nickname || '';
  if (ui.profileActivityType) ui.profileActivityType.value = account.activityType || '';
  if (ui.profileActivityText) ui.profileActivityText.value = account.activityType ? account.activityText || '' : '';
  if (ui.profileAboutInput) ui.profileAboutInput.value = account.about || '';
  if (ui.profileAvatarInput) ui.profileAvatarInput.value = '';
}

function formRequest({ state, ui }) {
  return profileSaveRequest({
    nickname: ui.profileNameInput?.value,
    login: state.account.login,
    about: ui.profileAboutInput?.value,
    activityType: ui.profileActivityType?.value,
    activityText: ui.profileActivityText?.value,
    avatar: state.pendingAvatar,
  });
}

function rememberLocalActivity(bindings, login, activity) {
  const key = bindings.pendingActivityPrefix + login;
  try {
    if (activity) bindings.storage?.setItem(key, JSON.stringify(activity));
    else bindings.storage?.removeItem(key);
  } catch (error) {
    console.warn('Murmelo could not keep the activity locally:', error);
  }
}

// A server that does not store activities leaves the one just chosen to this device.
function applySavedProfile(bindings, login, body, reply) {
  const user = reply?.user && typeof reply.user === 'object' ? reply.user : {};
  if (!serverStoresActivity(user) && body.activityType && body.activityText) {
    const activity = { activityType: body.activityType, activityText: body.activityText };
    rememberLocalActivity(bindings, login, activity);
    bindings.applyAccount({ ...user, ...activity });
    bindings.toast(PROFILE_TEXTS.savedLocalActivity, LOCAL_ACTIVITY_TOAST_MS);
  } else {
    rememberLocalActivity(bindings, login, null);
    bindings.applyAccount(user);
    bindings.toast(PROFILE_TEXTS.saved);
  }
}

function wireEditor(bindings, { openPicker, pickAvatar, removeAvatar, closeProfileModal, saveProfile }) {
  const { ui } = bindings;
  ui.profileModal?.querySelector('#profileAvatarPickBtn')?.addEventListener('click', openPicker);
  ui.profileAvatarInput?.addEventListener('change', pickAvatar);
  ui.removeAvatarBtn?.addEventListener('click', removeAvatar);
  ui.profileNameInput?.addEventListener('input', () => renderPreview(bindings));
  ui.profileActivityType?.addEventListener('change', () => syncActivityText(ui));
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
}

/**
 * @param {object} bindings
 * @param {object} bindings.state
 * @param {object} bindings.ui
 * @param {Function} bindings.apiRequest
 * @param {(text: string, ms?: number) => void} bindings.toast
 * @param {(record: object) => void} bindings.applyAccount
 * @param {(message?: string) => void} bindings.handleExpiredSession
 * @param {{cropAvatarFile: (file: Blob) => Promise<string|null>}} bindings.cropper
 * @param {{setItem: Function, removeItem: Function}|null} bindings.storage null where the device keeps nothing
 * @param {string} bindings.pendingActivityPrefix
 * @param {() => void} bindings.closeOtherDialogs closes the settings and any user profile
 * @param {() => void} bindings.refreshOwnParticipant redraws the own voice card
 */
export function initProfileEditor(bindings) {
  const missing = PROFILE_EDITOR_BINDINGS.filter((name) => bindings?.[name] === undefined);
  if (missing.length) throw new TypeError(`Murmelo profile editor needs ${missing.join(', ')}`);
  const { state, ui, toast } = bindings;
  let saving = false;

  fillActivityOptions(ui.profileActivityType);

  function openProfileModal() {
    if (!state.authenticated || !ui.profileModal) return;
    bindings.closeOtherDialogs();
    state.pendingAvatar = state.account.avatar || '';
    fillForm(ui, state.account);
    syncActivityText(ui);
    renderPreview(bindings);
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
        renderPreview(bindings);
      }
    } catch (error) {
      toast(error?.message || PROFILE_TEXTS.avatarFailed);
    } finally {
      if (ui.profileAvatarInput) ui.profileAvatarInput.value = '';
    }
  }

  async function saveProfile() {
    if (saving || !state.authenticated) return;
    const { login } = state.account;
    const { problem, body } = formRequest(bindings);
    if (problem) {
      toast(problem);
      return;
    }
    saving = true;
    if (ui.saveProfileBtn) ui.saveProfileBtn.disabled = true;
    try {
      const reply = await bindings.apiRequest('/api/auth/profile', { method: 'PATCH', body });
      applySavedProfile(bindings, login, body, reply);
      // The own voice card shows the new name and picture.
      bindings.refreshOwnParticipant();
      closeProfileModal();
    } catch (error) {
      if (error?.authRequired) bindings.handleExpiredSession(error.message);
      else toast(error?.message || PROFILE_TEXTS.saveFailed);
    } finally {
      saving = false;
      if (ui.saveProfileBtn) ui.saveProfileBtn.disabled = false;
    }
  }

  wireEditor(bindings, {
    openPicker: () => ui.profileAvatarInput?.click(),
    pickAvatar,
    removeAvatar: () => {
      state.pendingAvatar = '';
      renderPreview(bindings);
    },
    closeProfileModal,
    saveProfile,
  });

  return {
    openProfileModal, closeProfileModal, saveProfile, pickAvatar,
  };
}
