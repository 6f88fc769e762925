// The call machinery of voice channels: the session, the peer mesh, the microphone and playback, and
// the voice preview, started with the main module's bindings. voice/wiring.js loads this module on
// its own beside the page's start and forwards the declared operations, frames and connection events
// to what `startVoiceCall` returns. Sounds, shares, devices and the music bot are reached through the
// operations table: until those features start, they do nothing.

import { state, ui, toast } from '../core/shared.js';
import { operations } from '../core/operations.js';
import { serverKey } from '../core/api.js';
import { send, setControlsConnected } from '../core/realtime.js';
import { handleExpiredSession } from '../core/session.js';
import { activityTextFor } from '../core/social-model.js';
import { createVoiceAudioParts, initVoiceAudio } from './audio-wiring.js';
import { createCallIceServers } from './call-ice-servers.js';
import { fetchIceServers } from './ice.js';
import { initVoicePeers } from './peers.js';
import { initVoiceSession } from './session.js';
import { initVoiceUi } from './voice-ui.js';

const OPEN = 1;

function isConnected() {
  return state.selfId !== null && state.selfId !== undefined && state.ws?.readyState === OPEN;
}

function ownName() {
  return state.profile?.name || state.account?.nickname || state.selfName || '';
}

function ownActivity() {
  return activityTextFor(state.profile?.activityType ? state.profile : state.account, '');
}

// The participants area while there is no connection.
function renderNoConnection() {
  if (ui.participantCount) ui.participantCount.textContent = '0';
  const area = ui.participants;
  if (!area) return;
  const doc = area.ownerDocument;
  const empty = doc.createElement('div');
  empty.className = 'empty-state';
  const glyph = doc.createElement('span');
  glyph.className = 'empty-state-glyph';
  glyph.textContent = '◌';
  const line = doc.createElement('p');
  line.textContent = 'Нет соединения с сервером.';
  empty.append(glyph, line);
  area.replaceChildren(empty);
}

// A lost connection ends the call. The channel is noted for the rejoin after a reconnect (never a
// protected one); a connection closed on purpose forgets it.
function resetAfterConnectionLoss({ peers, session, audio, callIce }, { reconnecting }) {
  operations.cleanupScreenStream();
  for (const peerId of [...state.peers.keys()]) peers.removePeer(peerId);
  session.cleanupLocalStream();
  const channel = state.activeVoiceChannel;
  if (!reconnecting) state.reconnectVoiceChannelId = 0;
  else if (channel) state.reconnectVoiceChannelId = channel.protected ? 0 : Number(channel.id) || 0;
  state.muted = false;
  state.deafened = false;
  audio.operations.setPttEnabled(false);
  state.ptt = false;
  state.pttPressed = false;
  state.activeVoiceChannel = null;
  state.voiceSwitchPendingId = null;
  callIce.forget();
}

function drawAfterConnectionLoss({ audio }) {
  audio.operations.updateMicState();
  audio.operations.updateDeafenState();
  audio.operations.updatePttState();
  renderNoConnection();
  operations.renderScreenCount();
}

// After a reconnect's snapshot: back into the channel the lost connection left.
async function rejoinAfterReconnect(session, { preserveView }) {
  const channelId = state.reconnectVoiceChannelId;
  state.reconnectVoiceChannelId = 0;
  if (!channelId) return;
  const channel = session.voiceChannelById(channelId);
  if (channel && !channel.protected) await session.joinVoiceChannel(channelId, '', { preserveView });
}

function messageHandlers({ session, peers }) {
  return {
    'voice-switched': session.handleVoiceSwitched,
    'voice-kicked': session.handleVoiceKicked,
    'voice-kick-ok': session.handleVoiceKickOk,
    'peer-joined': peers.handlePeerJoined,
    'peer-profile': peers.handlePeerProfile,
    'peer-left': peers.handlePeerLeft,
    offer: peers.handleOffer,
    answer: peers.handleAnswer,
    'ice-candidate': peers.handleIceCandidate,
    // A refused join or switch ends the wait for it; a wrong password asks again.
    error: (message) => {
      const pendingId = state.voiceSwitchPendingId;
      state.voiceSwitchPendingId = null;
      if (message.code === 'voice_bad_password' && pendingId) session.openVoiceChannelPasswordModal(pendingId, true);
    },
  };
}

function connectionHandlers(parts) {
  return {
    lost: (detail) => resetAfterConnectionLoss(parts, detail),
    drawLost: () => drawAfterConnectionLoss(parts),
    ready: () => parts.session.applyVoiceSnapshot(null, []),
    signedOut: () => { state.reconnectVoiceChannelId = 0; },
  };
}

function startPeersAndSession(audioParts, audio, callIce) {
  const playSound = (kind) => operations.playNotificationSound(kind);
  const peers = initVoicePeers({
    iceServers: callIce.ready,
    state, ui, send, toast, playSound, ownName, ownActivity,
    renderAvatar: (el, name, avatar, key) => operations.renderAvatar(el, name, avatar, key),
    openProfile: (userId) => operations.openUserProfile(userId),
    playback: audioParts.playback,
    volumes: audioParts.volumes,
    hooks: {
      renderScreenCount: () => operations.renderScreenCount(),
      startMeter: audioParts.startMeter,
    },
  });

  const session = initVoiceSession({
    state, ui, send, toast, peers, playSound, isConnected,
    voiceSettings: () => audio().voiceSettings(),
    openVoiceStream: (settings) => audio().openVoiceStream(settings),
    iceServers: callIce,
    setContentView: operations.setContentView,
    refreshMainHeader: operations.refreshMainHeader,
    renderSocial: () => operations.renderSocial(),
    refreshSocial: (silent) => operations.refreshSocial(silent),
    setControlsConnected,
    closeUserProfile: () => operations.closeUserProfile(),
    hooks: {
      stopScreenShare: (withToast) => operations.stopScreenShare(withToast),
      cleanupScreenStream: () => operations.cleanupScreenStream(),
      updateScreenButton: () => operations.updateScreenButton(),
      updateMicState: () => operations.updateMicState(),
      refreshDevices: (withLabels) => operations.refreshDevices(withLabels),
      applyMusicBotState: (musicBot) => {
        state.musicBot = musicBot && typeof musicBot === 'object' ? musicBot : null;
      },
      renderMusicBot: () => operations.renderMusicBotPanel(),
    },
  });
  return { peers, session };
}

/**
 * Starts the machinery once. Returns its parts, the declared operations it provides (`operations`),
 * its frame handlers by type (`messages`) and its connection handlers (`connection`).
 */
export function startVoiceCall() {
  const audioParts = createVoiceAudioParts();
  const callIce = createCallIceServers({
    state, handleExpiredSession,
    fetchIceServers: () => fetchIceServers(state.ws?.url || '', serverKey(), state.sessionToken),
  });
  let audio = null;
  const { peers, session } = startPeersAndSession(audioParts, () => audio, callIce);
  audio = initVoiceAudio({ parts: audioParts, session });

  const view = initVoiceUi({
    state, ui, setContentView: operations.setContentView, selectGuild: operations.selectGuild,
    joinVoiceChannel: (id) => session.joinVoiceChannel(id),
    openProfile: (userId) => operations.openUserProfile(userId),
    renderAvatar: (el, person) => operations.renderAvatar(el, person),
    syncLeaveButton: session.syncLeaveButton,
  });

  const parts = { peers, session, audio, callIce };
  return {
    peers, session, view,
    operations: {
      previewVoiceChannel: view.previewVoiceChannel,
      renderVoicePreview: view.renderVoicePreview,
      leaveVoiceChannel: session.leaveVoiceChannel,
      kickVoiceUser: session.kickVoiceUser,
      canKickVoiceUser: session.canKickVoiceUser,
      closeVoiceChannelPasswordModal: session.closeVoiceChannelPasswordModal,
      refreshViewHeader: () => session.syncLeaveButton(),
      refreshOwnParticipant: () => { if (state.activeVoiceChannel) peers.ensureLocalCard(); },
      rejoinVoiceAfterReconnect: (options) => rejoinAfterReconnect(session, options),
      ...audio.operations,
    },
    messages: messageHandlers(parts),
    connection: connectionHandlers(parts),
  };
}
