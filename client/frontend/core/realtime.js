// The one WebSocket to the server: open and authenticate, keep alive and measure latency, lose and
// reconnect with backoff, and hand incoming frames to the features that subscribed to their type
// (core/connection-events.js). Losing the connection is announced, and each feature resets its own
// state. Handlers are bound to their own socket, so a late close or frame of an abandoned socket
// never touches the live connection.

import { state, ui, toast, setStatus, readConfig } from './shared.js';
import { operations } from './operations.js';
import { markStartupInitialUiReady } from './startup.js';
import { serverKey } from './api.js';
import { saveSettings } from './settings-store.js';
import { isServerKeyConfigured, normalizeWsUrl } from '../utils/urls.js';
import { ownAccountFromPush } from './account-model.js';
import { announceConnection, dispatchServerMessage } from './connection-events.js';
import {
  PING_CLASSES, PING_INTERVAL_MS, REFUSAL_CLOSE_CODES, SESSION_REFUSED_CLOSE_CODE,
  parseFrame, pingIndicatorView, pongRoundTrip, reconnectDelay,
} from './realtime-model.js';

const TEXT_CONNECTING = 'Подключение…';
const TEXT_RECONNECTING = 'Переподключение…';
const TEXT_DISCONNECTED = 'Не подключено';
const LOST_TOAST_MS = 5200;

const OPEN = 1;
const CONNECTING = 0;

// The session's side of the connection, handed in by `initRealtime` (the session module imports
// this one, so it cannot be imported back).
const SESSION_CALLBACKS = Object.freeze([
  'applyAccount', 'handleExpiredSession', 'showAuthScreen', 'showPasswordChangeScreen',
]);
let session = null;

function sessionCallbacks() {
  if (!session) throw new Error('Murmelo realtime used before initRealtime');
  return session;
}

function markStartupReady() {
  markStartupInitialUiReady();
}

function isLive(socket) {
  return Boolean(socket) && (socket.readyState === OPEN || socket.readyState === CONNECTING);
}

/** Sends one message when the socket is open; otherwise the message is dropped. */
export function send(message) {
  const socket = state.ws;
  if (!socket || socket.readyState !== OPEN) return false;
  socket.send(JSON.stringify(message));
  return true;
}

// ---- status line and ping ----------------------------------------------------------------------

export function updatePingIndicator(ms, mode) {
  const el = ui.pingIndicator;
  if (!el) return;
  const view = pingIndicatorView(ms, mode);
  el.classList.remove(...PING_CLASSES);
  el.classList.add(view.className);
  el.title = view.title;
  el.setAttribute('aria-label', view.title);
}

function showLatency(ms) {
  if (ui.latency) ui.latency.textContent = ms === null ? 'сервер: —' : `сервер: ${ms} мс`;
}

function sendPing() {
  state.pingSentAt = Date.now();
  send({ type: 'ping', ts: state.pingSentAt });
}

export function startPing() {
  stopPing();
  sendPing();
  state.pingTimer = setInterval(sendPing, PING_INTERVAL_MS);
}

export function stopPing() {
  if (state.pingTimer) clearInterval(state.pingTimer);
  state.pingTimer = null;
}

function handlePong(message) {
  const roundTrip = Math.round(pongRoundTrip(message, state.pingSentAt));
  state.lastPingMs = roundTrip;
  showLatency(roundTrip);
  updatePingIndicator(roundTrip);
}

// ---- controls ------------------------------------------------------------------------------------

export function setControlsConnected(connected) {
  const inVoice = Boolean(connected && state.activeVoiceChannel);
  const shareIdle = !state.shareBusy && !state.stoppingShare;
  for (const name of ['muteBtn', 'deafenBtn', 'pttBtn']) {
    if (ui[name]) ui[name].disabled = !inVoice;
  }
  for (const name of ['cameraBtn', 'shareScreenBtn']) {
    if (ui[name]) ui[name].disabled = !(inVoice && shareIdle);
  }
  if (ui.leaveVoiceBtn) ui.leaveVoiceBtn.disabled = !(inVoice || state.voiceSwitchPendingId);
  operations.setChatComposerEnabled(Boolean(connected) && state.activeChat?.kind !== 'none');
  if (ui.createRoomBtn) ui.createRoomBtn.disabled = true;
  operations.updateScreenButton();
  operations.updateMicState();
  operations.updateDeafenState();
  operations.updatePttState();
}

// ---- reconnect -----------------------------------------------------------------------------------

export function clearReconnectTimer() {
  if (state.reconnectTimer) clearTimeout(state.reconnectTimer);
  state.reconnectTimer = null;
}

// Signed in with a token and free to use voice: the state in which a connection is kept up.
function mayHoldConnection() {
  return state.authenticated && Boolean(state.sessionToken) && !state.account.mustChangePassword;
}

function mayReconnect() {
  return !state.intentionalDisconnect && !state.isUnloading && mayHoldConnection();
}

export function scheduleReconnect() {
  if (state.reconnectTimer || !mayReconnect()) return;
  const delay = reconnectDelay(state.reconnectAttempt);
  state.reconnectAttempt += 1;
  setStatus('connecting', TEXT_RECONNECTING);
  updatePingIndicator(null, 'connecting');
  state.reconnectTimer = setTimeout(() => {
    state.reconnectTimer = null;
    connect();
  }, delay);
}

// ---- open, close, cleanup ------------------------------------------------------------------------

/** Opens and authenticates the connection when the user may connect; no-op while one is live. */
// The view shown when the current connection attempt began (see restoreContextAfterReconnect).
let viewAtConnect = null;

export function connect() {
  if (isLive(state.ws)) return;
  clearReconnectTimer();
  if (!state.authenticated || !state.sessionToken) {
    sessionCallbacks().showAuthScreen();
    return;
  }
  state.intentionalDisconnect = false;
  if (state.account.mustChangePassword) {
    sessionCallbacks().showPasswordChangeScreen('Сначала замени временный пароль.');
    return;
  }
  const key = serverKey();
  if (!isServerKeyConfigured(key)) {
    toast('Сначала настрой client/frontend/config или запусти configure-client');
    return;
  }
  let address;
  try {
    address = normalizeWsUrl(readConfig().serverUrl);
  } catch (error) {
    toast(error.message);
    return;
  }

  // A view the user picks from here on, before the welcome and its snapshot, is left alone by the restore.
  viewAtConnect = state.contentView;
  setStatus('connecting', state.reconnectAttempt > 0 ? TEXT_RECONNECTING : TEXT_CONNECTING);
  updatePingIndicator(null, 'connecting');
  try {
    Promise.resolve(operations.refreshDevices(false)).catch((error) => console.warn('Murmelo device refresh failed:', error));
    const socket = new globalThis.WebSocket(address);
    state.ws = socket;
    socket.onopen = () => {
      if (socket !== state.ws) return;
      socket.send(JSON.stringify({ type: 'auth', serverKey: key, sessionToken: state.sessionToken, room: 'main' }));
    };
    socket.onmessage = (event) => {
      if (socket !== state.ws) return;
      const message = parseFrame(event.data);
      if (message) handleServerMessage(message).catch((error) => console.warn('Murmelo message handler failed:', message.type, error));
    };
    socket.onerror = () => {};
    socket.onclose = (event) => handleSocketClose(socket, event);
  } catch (error) {
    state.ws = null;
    if (error?.authRequired) {
      sessionCallbacks().handleExpiredSession(error.message);
    } else {
      cleanupConnection(TEXT_RECONNECTING, true);
      scheduleReconnect();
      markStartupReady();
    }
    return;
  }
  saveSettings();
}

function handleSocketClose(socket, event) {
  if (socket !== state.ws) {
    // An abandoned socket: its close belongs to a connection that is already gone.
    markStartupReady();
    return;
  }
  state.ws = null;
  const code = Number(event?.code) || 0;
  if (code === SESSION_REFUSED_CLOSE_CODE && state.authenticated) {
    sessionCallbacks().handleExpiredSession('Сессия истекла. Войди в аккаунт снова.');
    markStartupReady();
    return;
  }
  const requested = state.intentionalDisconnect || state.isUnloading || REFUSAL_CLOSE_CODES.includes(code);
  const reconnecting = !requested && mayHoldConnection();
  const sessionLost = reconnecting && (state.selfId !== null || state.wasOnline);
  cleanupConnection(reconnecting ? TEXT_RECONNECTING : TEXT_DISCONNECTED, reconnecting);
  if (sessionLost) {
    operations.playNotificationSound('session-lost');
    toast('Связь с сервером потеряна. Murmelo переподключится автоматически.', LOST_TOAST_MS);
  }
  if (reconnecting) scheduleReconnect();
  else state.intentionalDisconnect = false;
  markStartupReady();
}

/**
 * Resets everything bound to the connection and announces `connection-lost`, on which each feature
 * resets its own part; the open conversation and the snapshot survive.
 */
export function cleanupConnection(statusText = TEXT_DISCONNECTED, reconnecting = false) {
  stopPing();
  const socket = state.ws;
  state.ws = null;
  if (isLive(socket)) {
    // Abandoned rather than lost: close it so the server drops it too.
    try {
      socket.close(1000);
    } catch (error) {
      console.warn('Murmelo socket close failed:', error);
    }
  }
  state.selfId = null;
  state.selfName = null;
  state.wasOnline = false;
  state.switchingRoom = false;
  state.pendingJoinRoom = '';

  setStatus('offline', statusText);
  showLatency(null);
  updatePingIndicator(null, reconnecting ? 'connecting' : 'offline');
  announceConnection('connection-lost', { reconnecting });
  setControlsConnected(false);
}

/** Closes at the user's request; no reconnect follows. */
export function disconnect(withSound = true) {
  clearReconnectTimer();
  if (withSound && (state.selfId !== null || state.wasOnline)) operations.playNotificationSound('leave');
  state.intentionalDisconnect = true;
  const socket = state.ws;
  if (socket) {
    state.ws = null;
    try {
      socket.close(1000, 'user disconnect');
    } catch (error) {
      console.warn('Murmelo socket close failed:', error);
    }
  }
  cleanupConnection(TEXT_DISCONNECTED);
}

/** The page really goes away (pagehide, never beforeunload): no reconnect, no sound. */
export function handlePageHide() {
  state.isUnloading = true;
  operations.releaseGlobalPttShortcut();
  disconnect(false);
}

// ---- incoming messages ---------------------------------------------------------------------------

/**
 * Brings back the open conversation after a (re)connect, or else the voice view. `viewAtWelcome` is the
 * view shown when the connection attempt began: a view the user picked while it connected and the
 * snapshot reloaded is left alone.
 */
export async function restoreContextAfterReconnect(viewAtWelcome = state.contentView) {
  const chat = state.activeChat || { kind: 'none' };
  if (chat.kind === 'dm') {
    await operations.openDm(Number(chat.id));
  } else if (chat.kind === 'guild-text') {
    operations.selectGuild(chat.guildId);
    operations.renderSocial();
    await operations.openGuildTextChannel(Number(chat.id));
  } else if (state.contentView === viewAtWelcome) {
    operations.setContentView('voice');
  }
}

function selfIdFrom(value) {
  if (typeof value === 'string' && value) return value;
  if (typeof value === 'number' && Number.isFinite(value)) return value;
  return null;
}

async function handleWelcome(message) {
  const self = message.self && typeof message.self === 'object' ? message.self : {};
  state.selfId = selfIdFrom(self.id);
  state.selfName = typeof self.name === 'string' && self.name ? self.name : null;
  if (message.account && typeof message.account === 'object') {
    sessionCallbacks().applyAccount(message.account);
  } else {
    sessionCallbacks().applyAccount({
      login: state.account.login,
      nickname: self.name,
      avatar: typeof self.avatar === 'string' ? self.avatar : state.account.avatar,
    });
  }
  state.wasOnline = true;
  clearReconnectTimer();
  state.reconnectAttempt = 0;

  setStatus('online', 'Подключено');
  startPing();
  updatePingIndicator(0);
  operations.playNotificationSound('join');
  // Listeners are not awaited: the welcome goes on while voice resets; a failure is logged, never lost.
  announceConnection('connection-ready');
  setControlsConnected(true);

  try {
    const viewBeforeSnapshot = viewAtConnect ?? state.contentView;
    await operations.refreshSocial(true);
    await restoreContextAfterReconnect(viewBeforeSnapshot);
    await operations.rejoinVoiceAfterReconnect({ preserveView: state.activeChat?.kind !== 'none' });
  } finally {
    markStartupReady();
  }
}

function handleError(message) {
  // Features waiting on a request of their own (a voice join) hear of the error first.
  void dispatchServerMessage(message);
  const pendingRoom = state.pendingJoinRoom;
  state.switchingRoom = false;
  operations.renderRooms();

  const code = typeof message.code === 'string' ? message.code : '';
  const text = typeof message.message === 'string' ? message.message.trim() : '';
  if (code === 'password_change_required') {
    clearReconnectTimer();
    sessionCallbacks().applyAccount({ mustChangePassword: true });
    cleanupConnection('Требуется смена пароля');
    sessionCallbacks().showPasswordChangeScreen(text || 'Сначала измени временный пароль');
    return;
  }
  if (code === 'auth_required' || code === 'unauthorized') {
    sessionCallbacks().handleExpiredSession(text || 'Нужно войти в аккаунт снова');
    return;
  }
  if (code === 'voice_bad_password') {
    // The voice feature asks for the password again.
  } else if (code === 'bad_room_password') {
    if (pendingRoom) operations.openRoomPasswordModal(pendingRoom, true);
  } else {
    state.pendingJoinRoom = '';
  }
  toast(text || 'Ошибка сервера');
}

/** The dispatcher of incoming frames, by `type`; types nobody subscribed to are ignored. */
export async function handleServerMessage(message) {
  if (!message || typeof message.type !== 'string') return;
  switch (message.type) {
    case 'welcome':
      await handleWelcome(message);
      return;
    case 'pong':
      handlePong(message);
      return;
    case 'error':
      handleError(message);
      return;
    case 'account-session-revoked': {
      const text = typeof message.message === 'string' ? message.message.trim() : '';
      sessionCallbacks().handleExpiredSession(text || 'Твоя сессия завершена администратором.');
      return;
    }
    case 'account-profile':
    case 'profile-saved':
      handleOwnProfilePush(message);
      return;
    default:
      await dispatchServerMessage(message);
  }
}

// The own account changed (here or elsewhere): apply it, then the own name and voice card follow.
function handleOwnProfilePush(message) {
  const record = ownAccountFromPush(message, state.account);
  if (!record) return;
  sessionCallbacks().applyAccount(record);
  operations.refreshOwnParticipant();
}

/**
 * Takes the session's callbacks (`applyAccount`, `handleExpiredSession`, `showAuthScreen`,
 * `showPasswordChangeScreen`) and shows the initial offline look.
 */
export function initRealtime(callbacks) {
  const missing = SESSION_CALLBACKS.filter((name) => typeof callbacks?.[name] !== 'function');
  if (missing.length) throw new TypeError(`Murmelo realtime needs ${missing.join(', ')}`);
  session = Object.freeze(Object.fromEntries(SESSION_CALLBACKS.map((name) => [name, callbacks[name]])));
  updatePingIndicator(null, 'offline');
}
