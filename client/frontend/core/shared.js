// The page's shared core: the element map, the global state and the two feedback helpers. No side
// effects at import: `ui` looks elements up once `initUi()` has pointed it at the document, so the
// core can be imported by tests and feature modules alike.

import { APP_VERSION } from '../version.js';

const DEFAULT_APP_VERSION = APP_VERSION;
const DEFAULT_UPDATE_STATUS = 'Готово к проверке';
const DEFAULT_TOAST_MS = 3200;

/** The packaged configuration; anything unusable reads as an empty object. */
export function readConfig(source = globalThis.MURMELO_CONFIG) {
  if (!source || typeof source !== 'object' || Array.isArray(source)) return {};
  return source;
}

function configRoom(config) {
  const room = typeof config.defaultRoom === 'string' ? config.defaultRoom.trim() : '';
  return room || 'main';
}

export function blankAccount() {
  return {
    id: 0,
    login: '',
    nickname: '',
    avatar: '',
    about: '',
    activityType: '',
    activityText: '',
    isAdmin: false,
    mustChangePassword: false,
    friendCode: '',
  };
}

export function blankProfile() {
  return { name: '', avatar: '', about: '', activityType: '', activityText: '' };
}

export function blankSocial() {
  return {
    friends: [],
    incoming: [],
    outgoing: [],
    conversations: [],
    guilds: [],
    guildInvites: [],
    canCreateGuild: true,
    ownedGuildCount: 0,
    guildCreateLimit: 5,
  };
}

// The state's fields by area, each at its initial value.

// Session and account.
function sessionFields() {
  return {
    sessionToken: '',
    account: blankAccount(),
    authenticated: false,
    authBusy: false,
    profile: blankProfile(),
    pendingAvatar: '',
    viewingProfile: null,
    adminUsers: [],
    adminBusy: false,
  };
}

// Realtime connection.
function connectionFields() {
  return {
    ws: null,
    selfId: null,
    selfName: null,
    wasOnline: false,
    intentionalDisconnect: false,
    isUnloading: false,
    pingTimer: null,
    pingSentAt: 0,
    lastPingMs: null,
    reconnectTimer: null,
    reconnectAttempt: 0,
    reconnectVoiceChannelId: 0,
  };
}

// Social graph and navigation.
function navigationFields() {
  return {
    social: blankSocial(),
    socialBusy: false,
    peopleSearch: '',
    activeGuildId: 0,
    activeChat: { kind: 'none', id: 0, name: '' },
    uiMode: 'friends',
    contentView: 'friends',
    guildInviteLinks: [],
    pendingChannelKind: 'text',
    imageBusy: false,
  };
}

// Notifications.
function notificationFields() {
  return {
    notificationSoundSet: 'soft',
    notificationVolume: 0.65,
    notificationJoinEnabled: true,
    notificationLeaveEnabled: true,
    notificationLostEnabled: true,
    notificationRules: new Map(),
    unreadDms: new Map(),
    unreadChannels: new Map(),
    notificationRuleTarget: null,
  };
}

// Voice.
function voiceFields(config) {
  return {
    room: configRoom(config),
    rooms: [],
    pendingRoom: '',
    pendingRoomPassword: '',
    pendingJoinRoom: '',
    switchingRoom: false,
    activeVoiceChannel: null,
    voiceSwitchPendingId: null,
    pendingVoicePasswordChannelId: 0,
    iceServers: [],
    peers: new Map(),
    localStream: null,
    localMeterStop: null,
    muted: false,
    deafened: false,
    ptt: false,
    pttPressed: false,
    pttCapture: false,
    pttGlobalRegistered: false,
    pttKey: 'F8',
    noiseSuppressionMode: 'standard',
    aiNoiseMode: 'off',
    micMonitorVolume: 0.65,
    micMonitorEnabled: false,
    micMonitorAudio: null,
    micMonitorStream: null,
    micMonitorResumeAfterShare: false,
    musicBot: null,
    musicVolume: 0.65,
  };
}

// Sharing.
function sharingFields() {
  return {
    screenStream: null,
    shareKind: 'none',
    shareBusy: false,
    stoppingShare: false,
    screenOwnAudioRestricted: false,
    screenQuality: '1080p30',
    screenPriority: 'sharpness',
    screenDebugEnabled: false,
    screenStatsTimer: null,
    screenDiagnosticsTimer: null,
    screenStatsCache: new Map(),
    streamVolumes: new Map(),
  };
}

// Updates.
function updateFields() {
  return {
    appVersion: DEFAULT_APP_VERSION,
    autoCheckUpdates: true,
    updateChecking: false,
    updateInstalling: false,
    availableUpdate: null,
    updateStatus: DEFAULT_UPDATE_STATUS,
  };
}

/** A fresh global state with every field at its initial value. */
export function createInitialState(config = readConfig()) {
  return {
    ...sessionFields(),
    ...connectionFields(),
    ...navigationFields(),
    ...notificationFields(),
    ...voiceFields(config),
    ...sharingFields(),
    ...updateFields(),
  };
}

/** The page's one state object, handed by reference to every module. */
export const state = createInitialState();

/** The element with that id, or null. */
export function $(id, doc = globalThis.document) {
  if (!doc || typeof doc.getElementById !== 'function') return null;
  return doc.getElementById(id);
}

/**
 * An element map over `doc`: `map.someId` is the element with that id, or null. Each module looks up
 * the elements it uses, by their ids, on first use; an answer is kept, so a later look-up costs
 * nothing. Assigning `map.someId = el` puts an element in place (stand-ins in tests).
 */
export function buildUi(doc = globalThis.document) {
  const found = new Map();
  return new Proxy(Object.create(null), {
    get(_, id) {
      if (typeof id !== 'string') return undefined;
      if (!found.has(id)) found.set(id, $(id, doc));
      return found.get(id);
    },
    set(_, id, el) {
      found.set(id, el);
      return true;
    },
    has: (_, id) => typeof id === 'string' && $(id, doc) !== null,
  });
}

// The page's element map, one object for the whole run: `initUi` points it at the document (again)
// and forgets every answer kept so far.
let pageElements = buildUi(null);

/** The element map. Stable object: pointed at a document by `initUi`, never replaced. */
export const ui = new Proxy(Object.create(null), {
  get: (_, id) => pageElements[id],
  set(_, id, el) {
    pageElements[id] = el;
    return true;
  },
  has: (_, id) => id in pageElements,
});

export function initUi(doc = globalThis.document) {
  pageElements = buildUi(doc);
  return ui;
}

export function waitMs(ms) {
  return new Promise((resolve) => setTimeout(resolve, Math.max(0, Number(ms) || 0)));
}

/** Shows one short message; a newer one replaces it at once and restarts the timer. */
export function toast(message, duration = DEFAULT_TOAST_MS) {
  const el = ui.toast;
  if (!el) return;
  el.textContent = message == null ? '' : String(message);
  el.classList.add('show');
  clearTimeout(toast.timer);
  const ms = Number.isFinite(Number(duration)) && Number(duration) >= 0 ? Number(duration) : DEFAULT_TOAST_MS;
  toast.timer = setTimeout(() => {
    toast.timer = null;
    el.classList.remove('show');
  }, ms);
}
toast.timer = null;

/** Connection status line: a status dot followed by the text. */
export function setStatus(mode, text) {
  const el = ui.connectionStatus;
  if (!el) return;
  el.className = `status ${String(mode ?? '')}`.trim();
  const dot = el.ownerDocument.createElement('span');
  el.replaceChildren(dot, el.ownerDocument.createTextNode(text == null ? '' : String(text)));
}
