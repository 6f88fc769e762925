// The operations that the page's core calls in feature modules which start after it (or do not exist
// yet). Every name is declared here, once; a feature module fills its own names with
// `provideOperations` when it starts, and the core calls them as `operations.name(...)`.
//
// A declared operation that nobody has provided does nothing and returns undefined, so the core runs
// on its own; `missingOperations()` names those, and `AWAITED_OPERATIONS` below is the list of the
// ones still expected from features that are not built yet (a unit test keeps the two equal, so the
// list shrinks as the features land).

// Provided by the modules built today (social graph, layout, settings window fallbacks).
const PROVIDED_OPERATIONS = Object.freeze([
  'refreshSocial', 'resetSocial', 'renderSocial',
  'setContentView', 'refreshMainHeader', 'applyUiMode', 'closeModernDrawers', 'syncModernControls',
  // guilds, channels, invitations and conversations
  'openDm', 'openGuildTextChannel', 'closeChatContext', 'clearActiveChat',
  'setChatComposerEnabled', 'resetModernChatSearch', 'closeEmojiPicker', 'renderGuildRail', 'renderGuildChannels',
  'renderGuildInvites', 'selectGuild',
  'closeCreateGuildModal', 'closeCreateChannelModal', 'closeGuildInviteModal',
  // profiles, administration and the settings window
  'renderAvatar', 'applyProfileUi', 'tintOwnAvatar', 'openUserProfile', 'closeUserProfile', 'openProfileModal',
  'closeProfileModal', 'renderAccountSettings', 'closeAdminTempPasswordModal', 'renderAdminUsers', 'loadAdminUsers',
  'renderNotificationSettings', 'initSettingsUI', 'renderSettings', 'openSettingsModal', 'closeSettingsModal',
  // the settings window's voice page: device lists, and its controls drawn again from the state
  'refreshDevices', 'renderVoiceSettings',
  // alerts and unread counts; voice code plays its join and leave sounds through playNotificationSound
  'playNotificationSound', 'updateUnreadWindowTitle', 'markConversationUnread', 'clearConversationUnread',
  'isConversationVisible', 'notifyIncomingMessage', 'showDesktopMessageNotification',
  'renderNotificationRuleButtons', 'closeNotificationRuleModal',
  // voice channels and the peer mesh
  'previewVoiceChannel', 'renderVoicePreview', 'leaveVoiceChannel', 'kickVoiceUser',
  'canKickVoiceUser',
  'closeVoiceChannelPasswordModal',
  'refreshViewHeader', 'refreshOwnParticipant', 'rejoinVoiceAfterReconnect',
  // microphone, devices, playback, push-to-talk, mute and deafen; the settings window's voice page
  // stores a change and then calls applyVoiceSettings('inputDevice' | 'outputDevice' |
  // 'noiseSuppressionMode' | 'pttKey')
  'updateMicState', 'updateDeafenState', 'updatePttState', 'setPttEnabled', 'releaseGlobalPttShortcut',
  'pausePttForKeyChoice', 'applyVoiceSettings',
  // replies and the message action bar; the guild side decorates every rendered row
  'isOrdinaryChat', 'syncReplyContext', 'beginReply', 'captureReply', 'replyPayload', 'completeReply',
  'decorateReply', 'addMessageActions', 'decorateCommunityMessage',
  // link previews and the picture viewer
  'appendYouTubePreview', 'syncYouTubeContext', 'openChatImage', 'closeChatImage',
  // the client's own updates
  'closeUpdateModal',
]);

/** Operations still expected from features that are not built yet, grouped by the feature. */
export const AWAITED_OPERATIONS = Object.freeze([
  // conversations and messages
  'setupModernComposer',
  // guilds, channels, invitations, roles, appearance
  'handleCommunityEvent', 'decorateGuildMembers', 'handleCommunityMessage',
  'closeServerSettings', 'syncCommunityUI', 'applyGuildAppearance',
  // profile actions on a guild member (each gets the viewed profile with its guild place)
  'changeGuildMemberRole', 'removeGuildMember',
  // screen and camera sharing, stream viewing
  'stopScreenShare', 'cleanupScreenStream', 'updateScreenButton', 'renderScreenCount', 'syncTheatreMode',
  // music bot
  'renderMusicBotPanel',
  // legacy rooms
  'renderRooms', 'openRoomPasswordModal',
  // compact layout
  'syncAndroidUI',
]);

/** Every operation name, in declaration order. */
export const OPERATION_NAMES = Object.freeze([...PROVIDED_OPERATIONS, ...AWAITED_OPERATIONS]);

const providers = new Map();
const fallbacks = new Map();

function callOperation(name, args) {
  const fn = providers.get(name) || fallbacks.get(name);
  return fn ? fn(...args) : undefined;
}

/**
 * The table the core calls through. Each entry is a stable function, so it may be handed on as a
 * binding before its provider starts. Frozen: an undeclared name is simply not there.
 */
export const operations = Object.freeze(Object.fromEntries(
  OPERATION_NAMES.map((name) => [name, (...args) => callOperation(name, args)]),
));

function fill(target, entries) {
  for (const [name, fn] of Object.entries(entries || {})) {
    if (!Object.hasOwn(operations, name)) throw new Error(`Murmelo operation "${name}" is not declared`);
    if (typeof fn !== 'function') throw new TypeError(`Murmelo operation "${name}" must be a function`);
    target.set(name, fn);
  }
}

/** A module fills its declared operations; a second provider of one name replaces the first. */
export function provideOperations(entries) {
  fill(providers, entries);
}

/**
 * Plain stand-ins used until a real provider starts (a dialog that only hides, say). They keep the
 * operation listed as missing.
 */
export function provideFallbacks(entries) {
  fill(fallbacks, entries);
}

export function isProvided(name) {
  return providers.has(name);
}

/** Declared operations without a real provider, in declaration order. */
export function missingOperations() {
  return OPERATION_NAMES.filter((name) => !providers.has(name));
}

/** For tests: forget every provider and fallback. */
export function resetOperations() {
  providers.clear();
  fallbacks.clear();
}
