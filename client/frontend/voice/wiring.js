// Starts the voice channel session, the peer mesh and the voice preview with the main module's
// bindings and provides their declared operations. Sounds, shares, devices and the music bot are
// reached through the operations table: until those features start, they do nothing.

import { state, ui, toast } from '../core/shared.js';
import { operations, provideOperations } from '../core/operations.js';
import { serverKey } from '../core/api.js';
import { send, setControlsConnected } from '../core/realtime.js';
import { handleExpiredSession } from '../core/session.js';
import { activityTextFor } from '../core/social-model.js';
import { createVoiceAudioParts, initVoiceAudio } from './audio-wiring.js';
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

let started = null;

export function initVoice() {
  if (started) return started;
  const playSound = (kind) => operations.playNotificationSound(kind);
  const audioParts = createVoiceAudioParts();
  let audio = null;

  const peers = initVoicePeers({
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
    voiceSettings: () => audio.voiceSettings(),
    openVoiceStream: (settings) => audio.openVoiceStream(settings),
    fetchIceServers: () => fetchIceServers(state.ws?.url || '', serverKey(), state.sessionToken),
    setContentView: operations.setContentView,
    refreshMainHeader: operations.refreshMainHeader,
    renderSocial: () => operations.renderSocial(),
    refreshSocial: (silent) => operations.refreshSocial(silent),
    setControlsConnected,
    handleExpiredSession,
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

  audio = initVoiceAudio({ parts: audioParts, session });

  const view = initVoiceUi({
    state, ui, setContentView: operations.setContentView,
    joinVoiceChannel: (id) => session.joinVoiceChannel(id),
    openProfile: (userId) => operations.openUserProfile(userId),
    renderAvatar: (el, person) => operations.renderAvatar(el, person),
    syncLeaveButton: session.syncLeaveButton,
  });

  provideOperations({
    previewVoiceChannel: view.previewVoiceChannel,
    renderVoicePreview: view.renderVoicePreview,
    joinVoiceChannel: session.joinVoiceChannel,
    leaveVoiceChannel: session.leaveVoiceChannel,
    kickVoiceUser: session.kickVoiceUser,
    canKickVoiceUser: session.canKickVoiceUser,
    voiceChannelById: session.voiceChannelById,
    applyVoiceSnapshot: session.applyVoiceSnapshot,
    openVoiceChannelPasswordModal: session.openVoiceChannelPasswordModal,
    closeVoiceChannelPasswordModal: session.closeVoiceChannelPasswordModal,
    cleanupLocalStream: session.cleanupLocalStream,
    handleVoiceSwitched: session.handleVoiceSwitched,
    handleVoiceKicked: session.handleVoiceKicked,
    handleVoiceKickOk: session.handleVoiceKickOk,
    removePeer: peers.removePeer,
    refreshViewHeader: () => session.syncLeaveButton(),
    refreshOwnParticipant: () => { if (state.activeVoiceChannel) peers.ensureLocalCard(); },
    handlePeerJoined: peers.handlePeerJoined,
    handlePeerProfile: peers.handlePeerProfile,
    handlePeerLeft: peers.handlePeerLeft,
    handleOffer: peers.handleOffer,
    handleAnswer: peers.handleAnswer,
    handleIceCandidate: peers.handleIceCandidate,
    ...audio.operations,
  });
  started = { peers, session, view };
  return started;
}
