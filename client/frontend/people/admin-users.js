// The administration section of the settings window: the user list with search, and the
// administrator's actions on other accounts. The server checks every right again.

import {
  ADMIN_SEARCH_MAX, ADMIN_TEXTS, adminActionPlan, adminCardModel, adminUsersFromReply, filterAdminUsers,
  isOwnAccount, normalizeAdminUser, tempPasswordUserLabel,
} from './admin-model.js';
import { createElement as create } from '../utils/dom.js';

const NO_PASSWORD = '—';

// What initAdminUsers needs; it throws naming the ones missing.
const ADMIN_USERS_BINDINGS = Object.freeze(['state', 'ui', 'apiRequest', 'toast', 'handleExpiredSession']);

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

function cardElement(doc, user, ownId) {
  const model = adminCardModel(user, ownId);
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

const isAdmin = (state) => Boolean(state.authenticated && state.account?.isAdmin);

/** The list from the state: empty for non-administrators, a note before the first load or when nothing matches. */
function renderUserList(admin) {
  const { state, ui } = admin;
  const list = ui.adminUsersList;
  if (!list) return;
  const note = (text) => create(list.ownerDocument, 'div', { className: 'empty-note', text });
  if (!isAdmin(state)) {
    list.replaceChildren();
    return;
  }
  if (!admin.loadedOnce && !state.adminBusy) {
    list.replaceChildren(note(ADMIN_TEXTS.beforeLoad));
    return;
  }
  const users = filterAdminUsers(state.adminUsers, ui.adminUserSearch?.value);
  if (!users.length) {
    list.replaceChildren(note(state.adminBusy ? ADMIN_TEXTS.loading : ADMIN_TEXTS.nothingFound));
    return;
  }
  list.replaceChildren(...users.map((user) => cardElement(list.ownerDocument, user, state.account?.id)));
}

function showPassword(admin, user, password) {
  const { ui } = admin;
  admin.shownPassword = typeof password === 'string' ? password : '';
  if (ui.adminTempPasswordUser) ui.adminTempPasswordUser.textContent = tempPasswordUserLabel(user);
  if (ui.adminTempPasswordValue) ui.adminTempPasswordValue.value = admin.shownPassword || NO_PASSWORD;
  if (ui.adminTempPasswordModal) ui.adminTempPasswordModal.hidden = false;
}

function closePassword(admin) {
  const { ui } = admin;
  admin.shownPassword = '';
  if (ui.adminTempPasswordValue) ui.adminTempPasswordValue.value = NO_PASSWORD;
  if (ui.adminTempPasswordModal) ui.adminTempPasswordModal.hidden = true;
}

function handleFailure({ bindings }, error, fallback, silent = false) {
  if (error?.authRequired) bindings.handleExpiredSession(error.message);
  else if (!silent) bindings.toast(error?.message || fallback);
}

async function copyPassword(admin) {
  const { ui, bindings } = admin;
  if (!admin.shownPassword || !ui.adminTempPasswordValue) return;
  const copied = await admin.copyText(ui.adminTempPasswordValue, admin.shownPassword).catch(() => false);
  bindings.toast(copied ? ADMIN_TEXTS.copied : ADMIN_TEXTS.copyFailed);
}

function wireAdminSection(ui, handlers) {
  if (ui.adminUserSearch) ui.adminUserSearch.maxLength = ADMIN_SEARCH_MAX;
  ui.adminUserSearch?.addEventListener('input', handlers.renderAdminUsers);
  ui.adminRefreshUsersBtn?.addEventListener('click', () => handlers.loadAdminUsers(false));
  ui.adminUsersList?.addEventListener('click', handlers.handleAdminUserAction);
  ui.copyTempPasswordBtn?.addEventListener('click', handlers.copyTemporaryPassword);
  ui.closeTempPasswordBtn?.addEventListener('click', handlers.closeTemporaryPassword);
}

/**
 * @param {object} bindings
 * @param {object} bindings.state
 * @param {object} bindings.ui
 * @param {Function} bindings.apiRequest
 * @param {(text: string) => void} bindings.toast
 * @param {(text: string) => boolean} [bindings.confirm] the page's own dialog by default
 * @param {(message?: string) => void} bindings.handleExpiredSession
 * @param {(field: HTMLInputElement, text: string) => Promise<boolean>} [bindings.copyText] the clipboard by default
 */
export function initAdminUsers(bindings) {
  const missing = ADMIN_USERS_BINDINGS.filter((name) => bindings?.[name] === undefined);
  if (missing.length) throw new TypeError(`Murmelo admin users needs ${missing.join(', ')}`);
  const { state, ui } = bindings;
  const confirmAction = bindings.confirm || ((text) => globalThis.confirm?.(text) ?? false);
  const admin = {
    state, ui, bindings, copyText: bindings.copyText || copyTextFrom, loadedOnce: false, shownPassword: '',
  };
  const renderAdminUsers = () => renderUserList(admin);

  async function loadAdminUsers(silent = false) {
    if (!isAdmin(state) || state.adminBusy) return;
    const token = state.sessionToken;
    state.adminBusy = true;
    if (ui.adminRefreshUsersBtn) ui.adminRefreshUsersBtn.disabled = true;
    renderAdminUsers();
    try {
      const reply = await bindings.apiRequest('/api/admin/users');
      // A reply for a session that has ended belongs to nobody now.
      if (state.sessionToken !== token) return;
      state.adminUsers = adminUsersFromReply(reply);
      admin.loadedOnce = true;
    } catch (error) {
      if (state.sessionToken === token) handleFailure(admin, error, ADMIN_TEXTS.loadFailed, silent);
    } finally {
      state.adminBusy = false;
      if (ui.adminRefreshUsersBtn) ui.adminRefreshUsersBtn.disabled = false;
      renderAdminUsers();
    }
  }

  async function handleAdminUserAction(event) {
    const button = event?.target?.closest?.('[data-admin-action]');
    if (!button || button.disabled || !isAdmin(state)) return;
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
        showPassword(admin, normalizeAdminUser(reply?.user) || user, reply?.temporaryPassword);
      }
      bindings.toast(plan.done);
      loadAdminUsers(true);
    } catch (error) {
      handleFailure(admin, error, ADMIN_TEXTS.actionFailed);
    } finally {
      button.disabled = false;
    }
  }

  const handlers = {
    loadAdminUsers,
    renderAdminUsers,
    handleAdminUserAction,
    showTemporaryPassword: (user, password) => showPassword(admin, user, password),
    closeTemporaryPassword: () => closePassword(admin),
    copyTemporaryPassword: () => copyPassword(admin),
    // Sign-out empties the list; the next administrator starts from the first load again.
    resetAdminUsers: () => {
      admin.loadedOnce = false;
      closePassword(admin);
      renderAdminUsers();
    },
  };
  wireAdminSection(ui, handlers);
  return handlers;
}
