// Sign-in, registration, the temporary-password screen, restoring the session at start, expiry and
// sign-out. The account record lives in `state.account`; `applyAccount` is the only way in.

import { state, ui, blankAccount, blankProfile, setStatus } from './shared.js';
import { operations } from './operations.js';
import { apiRequest, READ_TIMEOUT_MS } from './api.js';
import { completePendingActivity, normalizeAccount, profileFromAccount } from './account-model.js';
import {
  STORAGE_KEYS, loadLegacyNickname, loadSessionToken, readStoredJson, removeStoredKey, saveSessionToken, storage,
} from './settings-store.js';
import { cleanupConnection, clearReconnectTimer, connect, disconnect, initRealtime } from './realtime.js';
import { announceConnection } from './connection-events.js';

const FOCUS_DELAY_MS = 30;
const LOGIN_PATTERN = /^[A-Za-z0-9_.-]{3,32}$/;
const PASSWORD_MIN = 8;
const PASSWORD_MAX = 128;

export const SESSION_TEXTS = Object.freeze({
  expired: 'Сессия истекла. Войди в аккаунт снова.',
  signedOut: 'Ты вышел из аккаунта',
  serverDown: 'Сервер недоступен',
  incomplete: 'Сервер вернул неполные данные аккаунта',
  passwordDefault: 'Задай новый пароль, чтобы продолжить.',
});

// ---- screens ---------------------------------------------------------------------------------

function showOnly(screen) {
  for (const name of ['authScreen', 'passwordChangeScreen', 'appShell']) {
    if (ui[name]) ui[name].hidden = name !== screen;
  }
}

function focusLater(element) {
  setTimeout(() => element?.focus?.(), FOCUS_DELAY_MS);
}

function setMessage(element, text, success = false) {
  if (!element) return;
  element.textContent = text || '';
  element.classList.toggle('success', Boolean(text) && success);
}

export function setAuthMessage(text, success = false) {
  setMessage(ui.authMessage, text, success);
}

export function setPasswordChangeMessage(text, success = false) {
  setMessage(ui.passwordChangeMessage, text, success);
}

export function setAuthMode(mode) {
  const register = mode === 'register';
  if (ui.loginForm) ui.loginForm.hidden = register;
  if (ui.registerForm) ui.registerForm.hidden = !register;
  ui.loginTabBtn?.classList.toggle('active', !register);
  ui.registerTabBtn?.classList.toggle('active', register);
  setAuthMessage('');
  focusLater(register ? ui.registerLoginInput : ui.loginLoginInput);
}

export function showAuthScreen(mode = 'login') {
  showOnly('authScreen');
  setAuthMode(mode);
  if (ui.registerNicknameInput && !ui.registerNicknameInput.value) {
    ui.registerNicknameInput.value = loadLegacyNickname();
  }
}

export function showAppScreen() {
  showOnly('appShell');
}

export function showPasswordChangeScreen(message = SESSION_TEXTS.passwordDefault) {
  showOnly('passwordChangeScreen');
  if (ui.newPasswordInput) ui.newPasswordInput.value = '';
  if (ui.newPasswordConfirmInput) ui.newPasswordConfirmInput.value = '';
  setPasswordChangeMessage(message || SESSION_TEXTS.passwordDefault);
  focusLater(ui.newPasswordInput);
}

export function setAuthBusy(busy) {
  state.authBusy = Boolean(busy);
  for (const name of ['loginSubmitBtn', 'registerSubmitBtn', 'loginTabBtn', 'registerTabBtn']) {
    if (ui[name]) ui[name].disabled = state.authBusy;
  }
}

// ---- account record ---------------------------------------------------------------------------

/** Applies a server user record to the account and everything derived from it. */
export function applyAccount(record) {
  let account = normalizeAccount(record, state.account);
  if (!account.activityType || !account.activityText) {
    account = completePendingActivity(account, readStoredJson(STORAGE_KEYS.pendingActivityPrefix + account.login));
  }
  state.account = account;
  state.profile = profileFromAccount(account);
  if (account.nickname) state.selfName = account.nickname;
  state.authenticated = Boolean(account.login && account.nickname && state.sessionToken);
  if (account.login && account.nickname) {
    storage()?.setItem(STORAGE_KEYS.accountCache, JSON.stringify(account));
  }
  operations.applyProfileUi();
  operations.renderAccountSettings();
}

/** Forgets everything that belongs to the signed-in user. Stored alert rules stay (keyed by account). */
export function clearAccount() {
  globalThis.document?.getElementById('mrMessageNotifications')?.replaceChildren();

  clearReconnectTimer();
  state.reconnectAttempt = 0;
  // The open conversation, guild, searches and lists of each feature.
  announceConnection('signed-out');
  // The next account must never see this one's friends and guilds, not even until its first reload.
  operations.resetSocial();

  state.account = blankAccount();
  operations.updateUnreadWindowTitle();

  state.profile = blankProfile();
  state.selfName = null;
  state.authenticated = false;

  const android = globalThis.DUZedudez;
  if (android && typeof android.clearMessageNotifications === 'function') {
    try {
      android.clearMessageNotifications();
    } catch (error) {
      console.warn('Murmelo could not clear Android notifications:', error);
    }
  }

  saveSessionToken('');
  removeStoredKey(STORAGE_KEYS.accountCache);

  operations.syncReplyContext(state);
  operations.syncYouTubeContext(state);
  operations.applyProfileUi();
  operations.renderAccountSettings();
}

// ---- sign-in, registration, password change ----------------------------------------------------

async function refreshDevicesQuietly(askPermission) {
  try {
    await operations.refreshDevices(askPermission);
  } catch (error) {
    console.warn('Murmelo device refresh failed:', error);
  }
}

/** Common end of sign-in and registration; throws when the reply is unusable. */
export async function finishAuthentication(reply) {
  const token = typeof reply?.token === 'string' ? reply.token : '';
  const user = reply?.user;
  if (!token || !user || typeof user !== 'object') throw new Error(SESSION_TEXTS.incomplete);
  saveSessionToken(token);
  applyAccount(user);
  removeStoredKey(STORAGE_KEYS.legacyProfile);
  setAuthMessage('');
  if (state.account.mustChangePassword) {
    showPasswordChangeScreen('Вход выполнен по временному паролю. Теперь задай новый постоянный пароль.');
    return;
  }
  showAppScreen();
  await refreshDevicesQuietly(true);
  connect();
}

export async function submitLogin(event) {
  event?.preventDefault?.();
  if (state.authBusy) return;
  const login = (ui.loginLoginInput?.value || '').trim();
  const password = ui.loginPasswordInput?.value || '';
  if (!login || !password) {
    setAuthMessage('Введи логин и пароль');
    return;
  }
  setAuthBusy(true);
  setAuthMessage('Входим…', true);
  try {
    const reply = await apiRequest('/api/auth/login', { method: 'POST', body: { login, password }, authenticated: false });
    if (ui.loginPasswordInput) ui.loginPasswordInput.value = '';
    await finishAuthentication(reply);
  } catch (error) {
    setAuthMessage(error?.message || 'Не удалось войти');
  } finally {
    setAuthBusy(false);
  }
}

/** The first failing registration check's message, or '' when the input may be sent. */
export function registrationProblem({ login, nickname, password, confirmation }) {
  if (!LOGIN_PATTERN.test(login)) return 'Логин: 3–32 символа, только латиница, цифры, точка, дефис и _';
  if (nickname.length < 2) return 'Никнейм должен содержать минимум 2 символа';
  if (login.toLowerCase() === nickname.toLowerCase()) return 'Логин и никнейм должны отличаться';
  if (password.length < PASSWORD_MIN) return 'Пароль должен содержать минимум 8 символов';
  if (password !== confirmation) return 'Пароли не совпадают';
  return '';
}

export async function submitRegistration(event) {
  event?.preventDefault?.();
  if (state.authBusy) return;
  const input = {
    login: (ui.registerLoginInput?.value || '').trim(),
    nickname: (ui.registerNicknameInput?.value || '').trim(),
    password: ui.registerPasswordInput?.value || '',
    confirmation: ui.registerPasswordConfirmInput?.value || '',
  };
  const problem = registrationProblem(input);
  if (problem) {
    setAuthMessage(problem);
    return;
  }
  setAuthBusy(true);
  setAuthMessage('Создаём аккаунт…', true);
  try {
    const reply = await apiRequest('/api/auth/register', {
      method: 'POST',
      body: { login: input.login, password: input.password, nickname: input.nickname },
      authenticated: false,
    });
    if (ui.registerPasswordInput) ui.registerPasswordInput.value = '';
    if (ui.registerPasswordConfirmInput) ui.registerPasswordConfirmInput.value = '';
    await finishAuthentication(reply);
  } catch (error) {
    setAuthMessage(error?.message || 'Не удалось создать аккаунт');
  } finally {
    setAuthBusy(false);
  }
}

/** The first failing check of a new password, or ''. */
export function newPasswordProblem(password, confirmation) {
  if (password.length < PASSWORD_MIN) return 'Пароль должен содержать минимум 8 символов';
  if (password.length > PASSWORD_MAX) return 'Пароль слишком длинный';
  if (password !== confirmation) return 'Пароли не совпадают';
  return '';
}

function setPasswordChangeBusy(busy) {
  setAuthBusy(busy);
  if (ui.changePasswordBtn) ui.changePasswordBtn.disabled = Boolean(busy);
  if (ui.passwordChangeLogoutBtn) ui.passwordChangeLogoutBtn.disabled = Boolean(busy);
}

export async function submitPasswordChange(event) {
  event?.preventDefault?.();
  if (state.authBusy) return;
  const password = ui.newPasswordInput?.value || '';
  const problem = newPasswordProblem(password, ui.newPasswordConfirmInput?.value || '');
  if (problem) {
    setPasswordChangeMessage(problem);
    return;
  }
  setPasswordChangeBusy(true);
  setPasswordChangeMessage('Сохраняем новый пароль…', true);
  try {
    const reply = await apiRequest('/api/auth/password', { method: 'PATCH', body: { newPassword: password } });
    const user = reply?.user && typeof reply.user === 'object' ? reply.user : { ...state.account, mustChangePassword: false };
    applyAccount(user);
    setPasswordChangeMessage('Пароль изменён', true);
    showAppScreen();
    await refreshDevicesQuietly(true);
    connect();
  } catch (error) {
    if (error?.authRequired) handleExpiredSession(error.message);
    else setPasswordChangeMessage(error?.message || 'Не удалось изменить пароль');
  } finally {
    setPasswordChangeBusy(false);
  }
}

// ---- restore, expiry, sign-out -------------------------------------------------------------------

// The server could not serve the request right now: unreachable, or failing on its side.
// No answer worth acting on: the server was not reached, failed itself, or the request never left
// because of the page's configuration. Only the server's refusal ends a stored session.
function serverUnavailable(error) {
  return Boolean(error?.network) || Boolean(error?.unsent) || Number(error?.status) >= 500;
}

function startOffline(statusText = SESSION_TEXTS.serverDown) {
  const cached = readStoredJson(STORAGE_KEYS.accountCache);
  const login = typeof cached?.login === 'string' ? cached.login : '';
  const nickname = typeof cached?.nickname === 'string' ? cached.nickname.trim() : '';
  if (!login || !nickname) return false;
  applyAccount(cached);
  if (state.account.mustChangePassword) {
    showPasswordChangeScreen('Сервер недоступен. Для смены временного пароля нужно восстановить соединение.');
  } else {
    showAppScreen();
  }
  setStatus('offline', statusText);
  return true;
}

/**
 * Restores the stored session at start. True when the page may go on as signed in (also offline
 * from the cached account while the server is unavailable); false when the sign-in screen is due.
 */
export async function restoreSession() {
  const token = loadSessionToken();
  if (!token) return false;
  saveSessionToken(token);
  let reply;
  try {
    reply = await apiRequest('/api/auth/me');
  } catch (error) {
    return restoreFailed(serverUnavailable(error), error?.unsent ? error.message : undefined);
  }
  // A success without the account (a proxy's page, say) is the server misbehaving, not a refusal.
  if (!reply.user || typeof reply.user !== 'object') return restoreFailed(true);
  applyAccount(reply.user);
  if (state.account.mustChangePassword) {
    showPasswordChangeScreen('Нужно заменить временный пароль перед подключением к каналам.');
  } else {
    showAppScreen();
  }
  return true;
}

function restoreFailed(serverDown, statusText) {
  if (serverDown && startOffline(statusText)) return true;
  clearAccount();
  return false;
}

/** Ends a session the server no longer accepts; safe to call more than once. */
export function handleExpiredSession(message = SESSION_TEXTS.expired) {
  state.intentionalDisconnect = true;
  const socket = state.ws;
  if (socket) {
    try {
      socket.close(1000, 'auth expired');
    } catch (error) {
      console.warn('Murmelo socket close failed:', error);
    }
  }
  cleanupConnection('Не подключено');
  clearAccount();
  operations.closeSettingsModal();
  operations.closeProfileModal();
  showAuthScreen('login');
  setAuthMessage(message || SESSION_TEXTS.expired);
}

/** Signs out: local first; the server is told when it answers in time. */
export async function logoutAccount() {
  if (state.authBusy) return;
  setAuthBusy(true);
  try {
    const token = state.sessionToken;
    if (state.selfId || state.ws) disconnect(true);
    if (token) {
      try {
        await apiRequest('/api/auth/logout', { method: 'POST', timeoutMs: READ_TIMEOUT_MS });
      } catch {
        // A session the server still holds expires there by itself.
      }
    }
    clearAccount();
    operations.closeSettingsModal();
    operations.closeProfileModal();
    if (ui.loginPasswordInput) ui.loginPasswordInput.value = '';
    showAuthScreen();
    setAuthMessage(SESSION_TEXTS.signedOut, true);
  } finally {
    setAuthBusy(false);
  }
}

let wired = false;

/** Hands the realtime module its session callbacks and connects the sign-in, registration and password-change controls (once). */
export function initSession() {
  initRealtime({ applyAccount, handleExpiredSession, showAuthScreen, showPasswordChangeScreen });
  if (wired) return;
  wired = true;
  ui.loginTabBtn?.addEventListener('click', () => { if (!state.authBusy) setAuthMode('login'); });
  ui.registerTabBtn?.addEventListener('click', () => { if (!state.authBusy) setAuthMode('register'); });
  ui.loginForm?.addEventListener('submit', submitLogin);
  ui.registerForm?.addEventListener('submit', submitRegistration);
  ui.passwordChangeForm?.addEventListener('submit', submitPasswordChange);
  ui.passwordChangeLogoutBtn?.addEventListener('click', () => logoutAccount());
  ui.logoutBtn?.addEventListener('click', () => logoutAccount());
}
