// The administration section of the settings window: the user list with search, and the
// administrator's actions on other accounts. The server checks every right again.

import {
  ADMIN_SEARCH_MAX, ADMIN_TEXTS, adminActionPlan, adminCardModel, adminUsersFromReply, filterAdminUsers,
  isOwnAccount, normalizeAdminUser, tempPasswordUserLabel,
} from './admin-model.js';
import { createElement as create } from '../utils/dom.js';

const NO_PASSWORD = '—';

/** Writes text to the clipboard; falls back to copying the selection of `field` when needed. */
export async function copyTextFrom(field, value) {
  const clipboard = field.ownerDocument.defaultView?.navigator?.clipboard;
  try {
    if (clipboard?.writeText) {
      await clipboard.writeText(value);
      return true;
    }
  } catch {
    // Denied: the selection copy below may still be allowed.
  }
  field.select?.();
  return Boolean(field.ownerDocument.execCommand?.('copy'));
}

/**
 * @param {object} bindings
 * @param {object} bindings.state
 * @param {object} bindings.ui
 * @param {Function} bindings.apiRequest
 * @param {(text: string) => void} bindings.toast
 * @param {(text: string) => boolean} [bindings.confirm]
 * @param {(message?: string) => void} bindings.handleExpiredSession
 * @param {(field: HTMLInputElement, text: string) => Promise<boolean>} [bindings.copyText]
 */
export function initAdminUsers(bindings) {
  const { state, ui, toast } = bindings;
  const confirmAction = bindings.confirm || ((text) => globalThis.confirm?.(text) ?? false);
  const copyText = bindings.copyText || copyTextFrom;
  let loadedOnce = false;
  let shownPassword = '';

  const isAdmin = () => Boolean(state.authenticated && state.account?.isAdmin);

  function note(text) {
    return create(ui.adminUsersList.ownerDocument, 'div', { className: 'empty-note', text });
  }

  function cardElement(user) {
    const doc = ui.adminUsersList.ownerDocument;
    const model = adminCardModel(user, state.account?.id);
    const card = create(doc, 'article', { className: 'admin-user-card', 'data-user-id': String(user.id) });
    const head = create(doc, 'div', { className: 'admin-user-head' }, [
      create(doc, 'span', { className: 'admin-user-name', text: model.name }),
      create(doc, 'span', { className: 'admin-user-login', text: model.login }),
      ...model.badges.map((badge) => create(doc, 'span', { className: `admin-badge ${badge.kind}`, text: badge.text })),
    ]);
    const actions = create(doc, 'div', { className: 'admin-user-actions' }, model.buttons.map((spec) => {
      const button = create(doc, 'button', {
        type: 'button', className: spec.danger ? 'ghost-btn danger' : 'ghost-btn', 'data-admin-action': spec.action, text: spec.text,
      });
      button.disabled = model.disabled;
      return button;
    }));
    card.append(head, create(doc, 'div', { className: 'admin-user-facts', text: model.facts }), actions);
    return card;
  }

  function renderAdminUsers() {
    const list = ui.adminUsersList;
    if (!list) return;
    if (!isAdmin()) {
      list.replaceChildren();
      return;
    }
    if (!loadedOnce && !state.adminBusy) {
      list.replaceChildren(note(ADMIN_TEXTS.beforeLoad));
      return;
    }
    const users = filterAdminUsers(state.adminUsers, ui.adminUserSearch?.value);
    if (!users.length) {
      list.replaceChildren(note(state.adminBusy ? ADMIN_TEXTS.loading : ADMIN_TEXTS.nothingFound));
      return;
    }
    list.replaceChildren(...users.map(cardElement));
  }

  function handleFailure(error, fallback, silent = false) {
    if (error?.authRequired) bindings.handleExpiredSession(error.message);
    else if (!silent) toast(error?.message || fallback);
  }

  async function loadAdminUsers(silent = false) {
    if (!isAdmin() || state.adminBusy) return;
    const token = state.sessionToken;
    state.adminBusy = true;
    if (ui.adminRefreshUsersBtn) ui.adminRefreshUsersBtn.disabled = true;
    renderAdminUsers();
    try {
      const reply = await bindings.apiRequest('/api/admin/users');
      // A reply for a session that has ended belongs to nobody now.
      if (state.sessionToken !== token) return;
      state.adminUsers = adminUsersFromReply(reply);
      loadedOnce = true;
    } catch (error) {
      if (state.sessionToken === token) handleFailure(error, ADMIN_TEXTS.loadFailed, silent);
    } finally {
      state.adminBusy = false;
      if (ui.adminRefreshUsersBtn) ui.adminRefreshUsersBtn.disabled = false;
      renderAdminUsers();
    }
  }

  function showTemporaryPassword(user, password) {
    shownPassword = typeof password === 'string' ? password : '';
    if (ui.adminTempPasswordUser) ui.adminTempPasswordUser.textContent = tempPasswordUserLabel(user);
    if (ui.adminTempPasswordValue) ui.adminTempPasswordValue.value = shownPassword || NO_PASSWORD;
    if (ui.adminTempPasswordModal) ui.adminTempPasswordModal.hidden = false;
  }

  function closeTemporaryPassword() {
    shownPassword = '';
    if (ui.adminTempPasswordValue) ui.adminTempPasswordValue.value = NO_PASSWORD;
    if (ui.adminTempPasswordModal) ui.adminTempPasswordModal.hidden = true;
  }

  async function copyTemporaryPassword() {
    if (!shownPassword || !ui.adminTempPasswordValue) return;
    const copied = await copyText(ui.adminTempPasswordValue, shownPassword).catch(() => false);
    toast(copied ? ADMIN_TEXTS.copied : ADMIN_TEXTS.copyFailed);
  }

  async function handleAdminUserAction(event) {
    const button = event?.target?.closest?.('[data-admin-action]');
    if (!button || button.disabled || !isAdmin()) return;
    const id = Number(button.closest('[data-user-id]')?.getAttribute('data-user-id'));
    const user = state.adminUsers.find((u) => u.id === id);
    if (!user || isOwnAccount(user, state.account?.id)) return;
    const plan = adminActionPlan(button.getAttribute('data-admin-action'), user);
    if (!plan) return;
    button.disabled = true;
    try {
      if (!confirmAction(plan.question)) return;
      const reply = await bindings.apiRequest(plan.path, { method: plan.method, body: plan.body });
      if (button.getAttribute('data-admin-action') === 'reset') {
        showTemporaryPassword(normalizeAdminUser(reply?.user) || user, reply?.temporaryPassword);
      }
      toast(plan.done);
      loadAdminUsers(true);
    } catch (error) {
      handleFailure(error, ADMIN_TEXTS.actionFailed);
    } finally {
      button.disabled = false;
    }
  }

  // Sign-out empties the list; the next administrator starts from the first load again.
  function resetAdminUsers() {
    loadedOnce = false;
    closeTemporaryPassword();
    renderAdminUsers();
  }

  if (ui.adminUserSearch) ui.adminUserSearch.maxLength = ADMIN_SEARCH_MAX;
  ui.adminUserSearch?.addEventListener('input', renderAdminUsers);
  ui.adminRefreshUsersBtn?.addEventListener('click', () => loadAdminUsers(false));
  ui.adminUsersList?.addEventListener('click', handleAdminUserAction);
  ui.copyTempPasswordBtn?.addEventListener('click', copyTemporaryPassword);
  ui.closeTempPasswordBtn?.addEventListener('click', closeTemporaryPassword);

  return {
    loadAdminUsers, renderAdminUsers, handleAdminUserAction, showTemporaryPassword, closeTemporaryPassword,
    copyTemporaryPassword, resetAdminUsers,
  };
}
