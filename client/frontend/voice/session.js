// Which voice channel the user is in: join, switch and leave requests, the server's answers, the
// password dialog and kicks. Only the server moves the user; this module asks, then applies answers.

import {
  findVoiceChannel, joinDecision, channelIdOf, switchSound, isDuplicateSnapshot, switchedToastText,
  passwordPrompt, passwordConfirmDecision, snapshotPeers, snapshotChannel, kickQuestion, mayKick,
  TEXT_PREPARE_FAILED, TEXT_KICKED, TEXT_KICK_OK, TEXT_KICK_GONE,
} from './model.js';
import { renderEmptyParticipants } from './cards.js';
import { memberRole, isGuildManager, isGuildOwner } from '../core/social-model.js';

// A snapshot offer that does not get made in this time is skipped so the next participants still get theirs.
export const OFFER_STEP_TIMEOUT_MS = 8000;
const FOCUS_DELAY_MS = 30;

function noop() {}

/**
 * Bindings: `state`, `ui`, `send`, `toast`, `peers` (the mesh of voice/peers.js), `openVoiceStream`
 * (settings → { stream, release }), `fetchIceServers()`, `voiceSettings()`, `isConnected()`,
 * `setContentView`, `refreshMainHeader`, `renderSocial`, `refreshSocial`, `setControlsConnected`,
 * `handleExpiredSession`, `playSound`, `confirm`, `closeUserProfile`, and `hooks` of later features
 * (share, microphone state, devices, music bot).
 */
export function initVoiceSession(bindings) {
  const { state, ui, send, toast, peers } = bindings;
  const clock = bindings.clock || globalThis;
  const hooks = {
    stopScreenShare: noop,
    cleanupScreenStream: noop,
    updateScreenButton: noop,
    updateMicState: noop,
    refreshDevices: noop,
    applyMusicBotState: noop,
    renderMusicBot: noop,
    ...bindings.hooks,
  };
  const offerStepTimeoutMs = bindings.offerStepTimeoutMs ?? OFFER_STEP_TIMEOUT_MS;

  let releaseLocal = null;
  let preparing = null;
  // Bumped by every release of the microphone: a preparation that finishes after one is discarded.
  let mediaGeneration = 0;
  // Bumped by every join and leave request: only the newest request may go out after its preparation.
  let requestTicket = 0;
  let snapshotGeneration = 0;

  function voiceChannelById(id) {
    return findVoiceChannel(state.social, id)?.channel || null;
  }

  function syncLeaveButton() {
    if (ui.leaveVoiceBtn) ui.leaveVoiceBtn.hidden = !(state.activeVoiceChannel || state.voiceSwitchPendingId);
  }

  // ---- microphone and ICE servers --------------------------------------------------------------------

  function cleanupLocalStream() {
    mediaGeneration += 1;
    const release = releaseLocal;
    releaseLocal = null;
    state.localStream = null;
    state.localMeterStop?.();
    state.localMeterStop = null;
    if (release) {
      try { release(); } catch (error) { console.warn('Murmelo microphone release failed:', error); }
    }
    try { globalThis.DUZedudez?.setVoiceActive?.(false); } catch { /* the compact build's bridge only */ }
  }

  /** Makes `handle` ({ stream, release }) the voice stream and releases the chain it replaces. */
  function replaceLocalStream(handle) {
    const release = releaseLocal;
    state.localStream = handle.stream;
    releaseLocal = handle.release;
    if (release) {
      try { release(); } catch (error) { console.warn('Murmelo microphone release failed:', error); }
    }
  }

  async function prepareMedia() {
    const generation = mediaGeneration;
    const stale = () => generation !== mediaGeneration || !bindings.isConnected();
    let handle = null;
    try {
      handle = await bindings.openVoiceStream(bindings.voiceSettings());
      if (stale()) { handle.release(); return false; }
      // Without asking: the microphone was just opened, and a second capture would ask again.
      Promise.resolve(hooks.refreshDevices(false)).catch((error) => console.warn('Murmelo device refresh failed:', error));
      const iceServers = await bindings.fetchIceServers();
      if (stale()) { handle.release(); return false; }
      state.localStream = handle.stream;
      releaseLocal = handle.release;
      state.iceServers = iceServers;
      hooks.updateMicState();
      return true;
    } catch (error) {
      handle?.release();
      if (error?.authRequired) {
        bindings.handleExpiredSession(error.message);
        return false;
      }
      toast(error?.message || TEXT_PREPARE_FAILED);
      return false;
    }
  }

  /** Opens the microphone and fetches the ICE servers once; concurrent callers share one preparation. */
  function ensureVoiceMediaReady() {
    if (state.localStream) return Promise.resolve(true);
    if (!preparing) preparing = prepareMedia().finally(() => { preparing = null; });
    return preparing;
  }

  // ---- join, leave ---------------------------------------------------------------------------------

  async function joinVoiceChannel(channelId, password = null, options = {}) {
    const found = findVoiceChannel(state.social, channelId);
    const decision = joinDecision({
      channelId, found, connected: bindings.isConnected(), activeId: state.activeVoiceChannel?.id,
      pendingId: state.voiceSwitchPendingId, password,
    });
    if (decision.showView && !options?.preserveView) bindings.setContentView('voice');
    if (decision.stage === 'refuse') toast(decision.text);
    if (decision.stage === 'password') openVoiceChannelPasswordModal(found.channel.id);
    if (decision.stage !== 'send') return false;
    const id = channelIdOf(channelId);
    const ticket = ++requestTicket;
    if (!(await ensureVoiceMediaReady())) return false;
    // A newer join or leave, a lost connection, or a join that went out meanwhile supersedes this one.
    if (ticket !== requestTicket || !bindings.isConnected()) return false;
    if (Number(state.activeVoiceChannel?.id) === id || Number(state.voiceSwitchPendingId) === id) return false;
    state.voiceSwitchPendingId = id;
    send({ type: 'switch-voice-channel', channelId: id, password: password ?? '' });
    syncLeaveButton();
    bindings.setControlsConnected(true);
    bindings.refreshMainHeader();
    return true;
  }

  function leaveVoiceChannel() {
    if (state.selfId === null || state.selfId === undefined || !bindings.isConnected()) return false;
    requestTicket += 1;
    if (preparing && !state.activeVoiceChannel) {
      // A join still opening the microphone is abandoned; what it opens is released when it finishes.
      mediaGeneration += 1;
    }
    if (!state.activeVoiceChannel && !state.voiceSwitchPendingId) return false;
    state.reconnectVoiceChannelId = 0;
    hooks.stopScreenShare(false);
    state.voiceSwitchPendingId = 0;
    send({ type: 'switch-voice-channel', channelId: 0 });
    return true;
  }

  // ---- snapshots -------------------------------------------------------------------------------------

  function offerWithin(peer) {
    let timer = null;
    const timeout = new Promise((_, reject) => {
      timer = clock.setTimeout(() => reject(new Error('offer took too long')), offerStepTimeoutMs);
    });
    return Promise.race([peers.makeOffer(peer.id, peer.name, peer.avatar), timeout])
      .finally(() => clock.clearTimeout(timer));
  }

  async function applyVoiceSnapshot(rawChannel, rawPeers = []) {
    const generation = ++snapshotGeneration;
    peers.removeAllPeers();
    const channel = snapshotChannel(rawChannel);
    state.activeVoiceChannel = channel;
    state.room = channel ? `voice:${channel.id}` : '';
    if (!channel) state.musicBot = null;
    if (state.contentView === 'voice') bindings.refreshMainHeader();
    hooks.renderMusicBot();
    syncLeaveButton();
    if (!channel) {
      hooks.cleanupScreenStream();
      cleanupLocalStream();
      renderEmptyParticipants(ui.participants, '🎧', 'Выбери голосовой канал слева.');
      if (ui.participantCount) ui.participantCount.textContent = '0';
      hooks.updateScreenButton();
      bindings.renderSocial();
      return;
    }
    peers.ensureLocalCard();
    for (const descriptor of snapshotPeers(rawPeers, state.selfId)) {
      // A newer snapshot took over: its own loop offers to its own participants.
      if (generation !== snapshotGeneration || state.activeVoiceChannel !== channel) return;
      const peer = peers.addPeerShell(descriptor.id, descriptor.name, descriptor.avatar, descriptor.userId,
        descriptor.activityType, descriptor.activityText);
      if (!peer) continue;
      try {
        await offerWithin(peer);
      } catch (error) {
        console.warn('Murmelo offer failed:', descriptor.id, error);
      }
    }
    if (generation !== snapshotGeneration || state.activeVoiceChannel !== channel) return;
    peers.renderCount();
    bindings.renderSocial();
  }

  function refreshQuietly() {
    return Promise.resolve(bindings.refreshSocial(true)).catch((error) => console.warn('Murmelo social refresh failed:', error));
  }

  async function handleVoiceSwitched(message) {
    const previousId = Number(state.activeVoiceChannel?.id) || 0;
    const channel = snapshotChannel(message?.channel);
    const nextId = channel?.id || 0;
    state.voiceSwitchPendingId = null;
    closeVoiceChannelPasswordModal();
    const rawPeers = Array.isArray(message?.peers) ? message.peers : [];
    if (isDuplicateSnapshot(previousId, nextId, rawPeers, state.peers.size)) {
      syncLeaveButton();
      bindings.setControlsConnected(true);
      bindings.renderSocial();
      return;
    }
    const applied = applyVoiceSnapshot(channel, rawPeers);
    hooks.applyMusicBotState(message?.musicBot ?? null);
    bindings.setControlsConnected(true);
    const sound = switchSound(previousId, nextId);
    if (sound) bindings.playSound(sound);
    toast(switchedToastText(channel));
    await applied;
    await refreshQuietly();
  }

  async function handleVoiceKicked(message) {
    state.reconnectVoiceChannelId = 0;
    state.voiceSwitchPendingId = null;
    await applyVoiceSnapshot(null, []);
    bindings.setControlsConnected(true);
    const text = typeof message?.message === 'string' ? message.message.trim() : '';
    toast(text || TEXT_KICKED);
    await refreshQuietly();
  }

  async function handleVoiceKickOk() {
    toast(TEXT_KICK_OK);
    await refreshQuietly();
  }

  // The member record of `userId` in the joined channel's guild, and the viewer's role there.
  function memberInJoinedGuild(userId) {
    const guild = findVoiceChannel(state.social, state.activeVoiceChannel?.id)?.guild;
    const members = Array.isArray(guild?.members) ? guild.members : [];
    const member = members.find((m) => Number(m?.id) === Number(userId)) || null;
    const own = members.find((m) => Number(m?.id) === Number(state.account?.id));
    let viewerRole = own ? memberRole(own, guild) : 'member';
    if (isGuildOwner(guild)) viewerRole = 'owner';
    else if (viewerRole !== 'owner' && isGuildManager(guild)) viewerRole = 'admin';
    return { member, guild, viewerRole };
  }

  /** Whether the profile of `userId` offers the kick item. */
  function canKickVoiceUser(userId) {
    const { member, guild, viewerRole } = memberInJoinedGuild(userId);
    if (!member || Number(userId) === Number(state.account?.id)) return false;
    return mayKick({
      viewerRole, memberRole: memberRole(member, guild),
      memberVoiceChannelId: member.voiceChannelId, activeChannelId: state.activeVoiceChannel?.id,
    });
  }

  /** The profile's kick item for the account `userId`. */
  function kickVoiceUser(userId) {
    const { member } = memberInJoinedGuild(userId);
    const activeId = Number(state.activeVoiceChannel?.id) || 0;
    if (!member || !activeId || Number(member.voiceChannelId) !== activeId) {
      toast(TEXT_KICK_GONE);
      return false;
    }
    const confirmAction = bindings.confirm || ((text) => globalThis.confirm?.(text) ?? false);
    if (!confirmAction(kickQuestion(member.nickname))) return false;
    send({ type: 'kick-voice-user', userId: Number(member.id) });
    bindings.closeUserProfile?.();
    return true;
  }

  // ---- password dialog -------------------------------------------------------------------------------

  function openVoiceChannelPasswordModal(channelId, wrong = false) {
    const modal = ui.voiceChannelPasswordModal;
    if (!modal) return;
    const prompt = passwordPrompt(voiceChannelById(channelId), wrong);
    state.pendingVoicePasswordChannelId = Number(channelId) || 0;
    if (ui.voiceChannelPasswordTitle) ui.voiceChannelPasswordTitle.textContent = prompt.title;
    const input = ui.voiceChannelPasswordInput;
    if (input) {
      input.value = '';
      input.placeholder = prompt.placeholder;
    }
    modal.hidden = false;
    clock.setTimeout(() => { if (!modal.hidden) input?.focus(); }, FOCUS_DELAY_MS);
  }

  function closeVoiceChannelPasswordModal() {
    state.pendingVoicePasswordChannelId = 0;
    if (ui.voiceChannelPasswordModal) ui.voiceChannelPasswordModal.hidden = true;
  }

  function confirmVoiceChannelPassword() {
    const decision = passwordConfirmDecision(state.pendingVoicePasswordChannelId, ui.voiceChannelPasswordInput?.value);
    if (decision.action === 'refuse') {
      toast(decision.text);
      ui.voiceChannelPasswordInput?.focus();
      return;
    }
    closeVoiceChannelPasswordModal();
    if (decision.action === 'join') joinVoiceChannel(decision.channelId, decision.password);
  }

  ui.confirmVoiceChannelPasswordBtn?.addEventListener('click', confirmVoiceChannelPassword);
  ui.cancelVoiceChannelPasswordBtn?.addEventListener('click', closeVoiceChannelPasswordModal);
  ui.voiceChannelPasswordInput?.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' || ui.voiceChannelPasswordModal?.hidden) return;
    event.preventDefault();
    confirmVoiceChannelPassword();
  });
  ui.leaveVoiceBtn?.addEventListener('click', () => leaveVoiceChannel());

  return {
    voiceChannelById,
    ensureVoiceMediaReady,
    cleanupLocalStream,
    replaceLocalStream,
    joinVoiceChannel,
    leaveVoiceChannel,
    applyVoiceSnapshot,
    handleVoiceSwitched,
    handleVoiceKicked,
    handleVoiceKickOk,
    kickVoiceUser,
    canKickVoiceUser,
    openVoiceChannelPasswordModal,
    closeVoiceChannelPasswordModal,
    confirmVoiceChannelPassword,
    syncLeaveButton,
  };
}
