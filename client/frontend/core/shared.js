// The page's shared core: the element map, the global state, the module constants and the two
// feedback helpers. No side effects at import: `ui` is filled by `initUi()` once the document exists,
// so the core can be imported by tests and feature modules alike.

import { APP_VERSION } from '../version.js';

// Every element the page reaches through `ui`, grouped by area (a missing element maps to null).
export const UI_ELEMENT_IDS = Object.freeze([
  // sign-in and password change
  'appShell', 'authScreen', 'loginTabBtn', 'registerTabBtn',
  'loginForm', 'registerForm', 'loginLoginInput', 'loginPasswordInput',
  'registerLoginInput', 'registerNicknameInput', 'registerPasswordInput', 'registerPasswordConfirmInput',
  'loginSubmitBtn', 'registerSubmitBtn', 'authMessage', 'passwordChangeScreen',
  'passwordChangeForm', 'newPasswordInput', 'newPasswordConfirmInput', 'changePasswordBtn',
  'passwordChangeLogoutBtn', 'passwordChangeMessage',
  // own profile card
  'profileButton', 'myAvatar', 'myProfileName', 'myProfileActivity',
  'myProfileLogin', 'profileFriendCodeValue',
  // connection and people
  'retryBtn', 'pingIndicator', 'leaveVoiceBtn', 'cameraBtn',
  'cameraText', 'peopleSearchInput', 'peopleSearchClear', 'createRoomBtn',
  'roomsList', 'addFriendBtn', 'friendsHomeBtn', 'friendRequestBadge',
  'friendRequestsList', 'friendsList', 'rightGuildName', 'rightGuildCount',
  'rightOnlineCount', 'rightGuildActions', 'rightInviteGuildBtn', 'rightEditGuildBtn',
  'rightGuildMembersSection', 'rightGuildMembersList',
  // guilds
  'createGuildBtn', 'guildInvitesList', 'guildsList', 'activeGuildChannels',
  'activeGuildName', 'activeGuildIcon', 'editGuildBtn', 'deleteGuildSettingsBtn',
  'guildNotificationBtn', 'inviteGuildMemberBtn', 'addTextChannelBtn', 'addVoiceChannelBtn',
  'guildTextChannels', 'guildVoiceChannels', 'guildMembersList', 'guildExitBtn',
  // main header and voice area
  'connectionStatus', 'mainContextLabel', 'mainContextIcon', 'roomTitle',
  'latency', 'participants', 'participantCount', 'inputDevice',
  'outputDevice', 'refreshDevicesBtn', 'pttKeyBtn', 'pttKeyHint',
  'noiseSuppressionMode', 'noiseSuppressionHint', 'aiNoiseMode', 'aiNoiseHint',
  'micMonitorBtn', 'micMonitorText', 'micMonitorVolume', 'micMonitorVolumeValue',
  'micMonitorHint', 'screenQuality', 'screenQualityHint', 'screenPriority',
  'screenPriorityHint', 'screenDebugEnabled', 'muteBtn', 'muteText',
  'deafenBtn', 'deafenText', 'pttBtn', 'pttText',
  'shareScreenBtn', 'shareScreenText', 'screenSection', 'screenShares',
  'screenCount', 'musicBotPanel', 'musicBotStatus', 'musicStationSelect',
  'musicPlayBtn', 'musicVolume', 'musicVolumeValue', 'musicBotHint',
  'musicBotAudio',
  // chat
  'chatContextLabel', 'chatRoomName', 'chatNotificationBtn', 'chatMessages',
  'chatInput', 'sendChatBtn', 'attachImageBtn', 'chatImageInput',
  'imageViewer', 'imageViewerImg', 'closeImageViewer',
  // feedback
  'toast',
  // profile editor
  'profileModal', 'profileAvatarPreview', 'profileAvatarInput', 'profileNameInput',
  'profileActivityType', 'profileActivityText', 'profileAboutInput', 'profileLoginValue',
  'removeAvatarBtn', 'cancelProfileBtn', 'saveProfileBtn',
  // add friend
  'addFriendModal', 'friendCodeInput', 'cancelAddFriendBtn', 'confirmAddFriendBtn',
  // create guild and create channel
  'createGuildModal', 'guildNameInput', 'cancelCreateGuildBtn', 'confirmCreateGuildBtn',
  'createChannelModal', 'createChannelKindLabel', 'channelKindPicker', 'channelNameInput',
  'channelPasswordFields', 'channelPasswordInput', 'cancelCreateChannelBtn', 'confirmCreateChannelBtn',
  // voice channel password
  'voiceChannelPasswordModal', 'voiceChannelPasswordTitle', 'voiceChannelPasswordInput', 'cancelVoiceChannelPasswordBtn',
  'confirmVoiceChannelPasswordBtn',
  // guild invitation
  'inviteGuildModal', 'guildFriendSelect', 'guildFriendInviteHint', 'cancelGuildInviteBtn',
  'confirmGuildInviteBtn', 'guildInviteLinkValue', 'generateGuildInviteLinkBtn', 'copyGuildInviteLinkBtn',
  'guildInviteLinksList',
  // user profile
  'userProfileModal', 'closeUserProfileBtn', 'viewUserAvatar', 'viewUserOnline',
  'viewUserName', 'viewUserCode', 'viewUserActivitySection', 'viewUserActivity',
  'viewUserAbout', 'viewUserActions',
  // guild settings fields
  'guildIconPreview', 'guildIconInput', 'removeGuildIconBtn', 'guildSettingsNameInput',
  'cancelGuildSettingsBtn', 'saveGuildSettingsBtn',
  // legacy rooms
  'roomModal', 'newRoomName', 'newRoomPassword', 'cancelRoomBtn',
  'confirmRoomBtn', 'roomPasswordModal', 'roomPasswordTitle', 'roomPasswordInput',
  'cancelRoomPasswordBtn', 'confirmRoomPasswordBtn',
  // settings window
  'settingsModal', 'closeSettingsBtn', 'doneSettingsBtn', 'soundPackGrid',
  'settingsAccountLogin', 'settingsAccountNickname', 'settingsAccountRole', 'settingsFriendCode',
  'settingsEditProfileBtn', 'logoutBtn', 'settingsAppVersion', 'settingsUpdateStatus',
  'autoCheckUpdates', 'checkUpdatesBtn', 'settingsInstallUpdateBtn', 'notificationVolume',
  'notificationVolumeValue', 'notificationJoinEnabled', 'notificationLeaveEnabled', 'notificationLostEnabled',
  'previewJoinSound', 'previewLeaveSound', 'previewLostSound', 'previewMessageNotification',
  'openWindowsCommunicationsBtn',
  // update dialog
  'updateModal', 'updateModalVersion', 'updateModalNotes', 'laterUpdateBtn',
  'installUpdateBtn', 'updateProgressWrap', 'updateProgressText', 'updateProgressPercent',
  'updateProgressBar',
  // administration
  'adminSettingsSection', 'adminUserSearch', 'adminRefreshUsersBtn', 'adminUsersList',
  'adminTempPasswordModal', 'adminTempPasswordUser', 'adminTempPasswordValue', 'copyTempPasswordBtn',
  'closeTempPasswordBtn',
  // notification rule dialog
  'notificationRuleModal', 'notificationRuleTitle', 'notificationRuleTarget', 'notificationRuleMode',
  'notificationRuleDesktop', 'notificationRuleSound', 'notificationRuleHint', 'cancelNotificationRuleBtn',
  'saveNotificationRuleBtn', 'resetNotificationRuleBtn',
]);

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

export function buildUi(doc = globalThis.document) {
  const map = {};
  for (const id of UI_ELEMENT_IDS) map[id] = $(id, doc);
  return map;
}

/** The element map. Stable object: filled (again) by `initUi`, never replaced. */
export const ui = {};

export function initUi(doc = globalThis.document) {
  Object.assign(ui, buildUi(doc));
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
