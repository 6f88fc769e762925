// Which voice channel the user is in: join, switch and leave requests, the server's answers, the
// password dialog and kicks. Only the server moves the user; this module asks, then applies answers.

import {
  findVoiceChannel, joinDecision, channelIdOf, switchSound, isDuplicateSnapshot, switchedToastText,
  passwordPrompt, passwordConfirmDecision, snapshotPeers, snapshotChannel, kickQuestion, mayKick,
  TEXT_PREPARE_FAILED, TEXT_KICKED, TEXT_KICK_OK, TEXT_KICK_GONE,
} from './model.js';
import { renderEmptyParticipants } from './cards.js';
import { memberRole, isGuildManager, isGuildOwner } from '../core/social-model.js';
import { requireBindings } from '../utils/bindings.js';

// A snapshot offer that does not get made in this time is skipped so the next participants still get theirs.
export const OFFER_STEP_TIMEOUT_MS = 8000;
const FOCUS_DELAY_MS = 30;

// What `initVoiceSession` needs, by kind; `clock`, `offerStepTimeoutMs` and `confirm` default to the
// browser's own.
const NEEDS = Object.freeze({
  state: 'object',
  ui: 'object',
  send: 'function',
  toast: 'function',
  peers: 'object',
  openVoiceStream: 'function',
  iceServers: 'object',
  voiceSettings: 'function',
  isConnected: 'function',
  setContentView: 'function',
  refreshMainHeader: 'function',
  renderSocial: 'function',
  refreshSocial: 'function',
  setControlsConnected: 'function',
  playSound: 'function',
  closeUserProfile: 'function',
  hooks: 'object',
});
// Later features' parts of a call: sharing, the microphone's state, the device lists, the music bot.
const HOOK_NEEDS = Object.freeze({
  stopScreenShare: 'function',
  cleanupScreenStream: 'function',
  updateScreenButton: 'function',
  updateMicState: 'function',
  refreshDevices: 'function',
  applyMusicBotState: 'function',
  renderMusicBot: 'function',
});

function voiceChannelById(voice, id) {
  return findVoiceChannel(voice.state.social, id)?.channel || null;
}

function syncLeaveButton(voice) {
  const { state, ui } = voice;
  if (ui.leaveVoiceBtn) ui.leaveVoiceBtn.hidden = !(state.activeVoiceChannel || state.voiceSwitchPendingId);
}

// ---- microphone ----------------------------------------------------------------------------------

function releaseQuietly(release) {
  if (!release) return;
  try { release(); } catch (error) { console.warn('Murmelo microphone release failed:', error); }
}

function cleanupLocalStream(voice) {
  const { state } = voice;
  voice.mediaGeneration += 1;
  const release = voice.releaseLocal;
  voice.releaseLocal = null;
  state.localStream = null;
  state.localMeterStop?.();
  state.localMeterStop = null;
  releaseQuietly(release);
  try { globalThis.DUZedudez?.setVoiceActive?.(false); } catch { /* the compact build's bridge only */ }
}

/** Makes `handle` ({ stream, release }) the voice stream and releases the chain it replaces. */
function replaceLocalStream(voice, handle) {
  const release = voice.releaseLocal;
  voice.state.localStream = handle.stream;
  voice.releaseLocal = handle.release;
  releaseQuietly(release);
}

function prepareFailed(voice, error) {
  voice.toast(error?.message || TEXT_PREPARE_FAILED);
  return false;
}

async function prepareMedia(voice) {
  const { state } = voice;
  const generation = voice.mediaGeneration;
  const stale = () => generation !== voice.mediaGeneration || !voice.isConnected();
  let handle = null;
  try {
    handle = await voice.openVoiceStream(voice.voiceSettings());
    if (stale()) { handle.release(); return false; }
    // Without asking: the microphone was just opened, and a second capture would ask again.
    Promise.resolve(voice.hooks.refreshDevices(false)).catch((error) => console.warn('Murmelo device refresh failed:', error));
    state.localStream = handle.stream;
    voice.releaseLocal = handle.release;
    voice.hooks.updateMicState();
    return true;
  } catch (error) {
    handle?.release();
    return prepareFailed(voice, error);
  }
}

/** Opens the microphone once; concurrent callers share one preparation. */
function ensureVoiceMediaReady(voice) {
  if (voice.state.localStream) return Promise.resolve(true);
  if (!voice.preparing) voice.preparing = prepareMedia(voice).finally(() => { voice.preparing = null; });
  return voice.preparing;
}

// ---- join, leave ---------------------------------------------------------------------------------

async function joinVoiceChannel(voice, channelId, password = null, options = {}) {
  const { state } = voice;
  const found = findVoiceChannel(state.social, channelId);
  const decision = joinDecision({
    channelId, found, connected: voice.isConnected(), activeId: state.activeVoiceChannel?.id,
    pendingId: state.voiceSwitchPendingId, password,
  });
  if (decision.showView && !options?.preserveView) voice.setContentView('voice');
  if (decision.stage === 'refuse') voice.toast(decision.text);
  if (decision.stage === 'password') openVoiceChannelPasswordModal(voice, found.channel.id);
  if (decision.stage !== 'send') return false;
  const id = channelIdOf(channelId);
  const ticket = ++voice.requestTicket;
  if (!(await ensureVoiceMediaReady(voice))) return false;
  // A newer join or leave, a lost connection, or a join that went out meanwhile supersedes this one.
  if (ticket !== voice.requestTicket || !voice.isConnected()) return false;
  if (Number(state.activeVoiceChannel?.id) === id || Number(state.voiceSwitchPendingId) === id) return false;
  state.voiceSwitchPendingId = id;
  voice.send({ type: 'switch-voice-channel', channelId: id, password: password ?? '' });
  syncLeaveButton(voice);
  voice.setControlsConnected(true);
  voice.refreshMainHeader();
  return true;
}

function leaveVoiceChannel(voice) {
  const { state } = voice;
  if (state.selfId === null || state.selfId === undefined || !voice.isConnected()) return false;
  voice.requestTicket += 1;
  if (voice.preparing && !state.activeVoiceChannel) {
    // A join still opening the microphone is abandoned; what it opens is released when it finishes.
    voice.mediaGeneration += 1;
  }
  if (!state.activeVoiceChannel && !state.voiceSwitchPendingId) return false;
  state.reconnectVoiceChannelId = 0;
  voice.hooks.stopScreenShare(false);
  state.voiceSwitchPendingId = 0;
  voice.send({ type: 'switch-voice-channel', channelId: 0 });
  return true;
}

// ---- snapshots -------------------------------------------------------------------------------------

function offerWithin(voice, peer) {
  let timer = null;
  const timeout = new Promise((_, reject) => {
    timer = voice.clock.setTimeout(() => reject(new Error('offer took too long')), voice.offerStepTimeoutMs);
  });
  return Promise.race([voice.peers.makeOffer(peer.id, peer.name, peer.avatar), timeout])
    .finally(() => voice.clock.clearTimeout(timer));
}

// Out of voice: the local stream released and the participants area empty.
function showNoChannel(voice) {
  const { ui, hooks } = voice;
  hooks.cleanupScreenStream();
  cleanupLocalStream(voice);
  renderEmptyParticipants(ui.participants, '🎧', 'Выбери голосовой канал слева.');
  if (ui.participantCount) ui.participantCount.textContent = '0';
  hooks.updateScreenButton();
  voice.renderSocial();
}

// Offers to each participant of the snapshot in turn; returns false once a newer snapshot took over.
async function offerToSnapshot(voice, rawPeers, isCurrent) {
  for (const descriptor of snapshotPeers(rawPeers, voice.state.selfId)) {
    // A newer snapshot took over: its own loop offers to its own participants.
    if (!isCurrent()) return false;
    const peer = voice.peers.addPeerShell(descriptor.id, descriptor.name, descriptor.avatar, descriptor.userId,
      descriptor.activityType, descriptor.activityText);
    if (!peer) continue;
    try {
      await offerWithin(voice, peer);
    } catch (error) {
      console.warn('Murmelo offer failed:', descriptor.id, error);
    }
  }
  return isCurrent();
}

async function applyVoiceSnapshot(voice, rawChannel, rawPeers = []) {
  const { state, peers } = voice;
  const generation = ++voice.snapshotGeneration;
  peers.removeAllPeers();
  const channel = snapshotChannel(rawChannel);
  state.activeVoiceChannel = channel;
  state.room = channel ? `voice:${channel.id}` : '';
  if (!channel) state.musicBot = null;
  if (state.contentView === 'voice') voice.refreshMainHeader();
  voice.hooks.renderMusicBot();
  syncLeaveButton(voice);
  if (!channel) {
    voice.iceServers.forget();
    showNoChannel(voice);
    return;
  }
  // Relay credentials are handed out only to a seated user, so each new seat asks for its own; the
  // channel shows at once and only the connections wait for them.
  const iceReady = voice.iceServers.renew();
  peers.ensureLocalCard();
  const isCurrent = () => generation === voice.snapshotGeneration && state.activeVoiceChannel === channel;
  await iceReady;
  if (!isCurrent() || !(await offerToSnapshot(voice, rawPeers, isCurrent))) return;
  peers.renderCount();
  voice.renderSocial();
}

function refreshQuietly(voice) {
  return Promise.resolve(voice.refreshSocial(true)).catch((error) => console.warn('Murmelo social refresh failed:', error));
}

async function handleVoiceSwitched(voice, message) {
  const { state } = voice;
  const previousId = Number(state.activeVoiceChannel?.id) || 0;
  const channel = snapshotChannel(message?.channel);
  const nextId = channel?.id || 0;
  state.voiceSwitchPendingId = null;
  closeVoiceChannelPasswordModal(voice);
  const rawPeers = Array.isArray(message?.peers) ? message.peers : [];
  if (isDuplicateSnapshot(previousId, nextId, rawPeers, state.peers.size)) {
    syncLeaveButton(voice);
    voice.setControlsConnected(true);
    voice.renderSocial();
    return;
  }
  const applied = applyVoiceSnapshot(voice, channel, rawPeers);
  voice.hooks.applyMusicBotState(message?.musicBot ?? null);
  voice.setControlsConnected(true);
  const sound = switchSound(previousId, nextId);
  if (sound) voice.playSound(sound);
  voice.toast(switchedToastText(channel));
  await applied;
  await refreshQuietly(voice);
}

async function handleVoiceKicked(voice, message) {
  voice.state.reconnectVoiceChannelId = 0;
  voice.state.voiceSwitchPendingId = null;
  await applyVoiceSnapshot(voice, null, []);
  voice.setControlsConnected(true);
  const text = typeof message?.message === 'string' ? message.message.trim() : '';
  voice.toast(text || TEXT_KICKED);
  await refreshQuietly(voice);
}

async function handleVoiceKickOk(voice) {
  voice.toast(TEXT_KICK_OK);
  await refreshQuietly(voice);
}

// ---- kicks -----------------------------------------------------------------------------------------

// The member record of `userId` in the joined channel's guild, and the viewer's role there.
function memberInJoinedGuild(state, userId) {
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
function canKickVoiceUser(voice, userId) {
  const { state } = voice;
  const { member, guild, viewerRole } = memberInJoinedGuild(state, userId);
  if (!member || Number(userId) === Number(state.account?.id)) return false;
  return mayKick({
    viewerRole, memberRole: memberRole(member, guild),
    memberVoiceChannelId: member.voiceChannelId, activeChannelId: state.activeVoiceChannel?.id,
  });
}

/** The profile's kick item for the account `userId`. */
function kickVoiceUser(voice, userId) {
  const { member } = memberInJoinedGuild(voice.state, userId);
  const activeId = Number(voice.state.activeVoiceChannel?.id) || 0;
  if (!member || !activeId || Number(member.voiceChannelId) !== activeId) {
    voice.toast(TEXT_KICK_GONE);
    return false;
  }
  if (!voice.confirm(kickQuestion(member.nickname))) return false;
  voice.send({ type: 'kick-voice-user', userId: Number(member.id) });
  voice.closeUserProfile();
  return true;
}

// ---- password dialog -------------------------------------------------------------------------------

function openVoiceChannelPasswordModal(voice, channelId, wrong = false) {
  const { state, ui } = voice;
  const modal = ui.voiceChannelPasswordModal;
  if (!modal) return;
  const prompt = passwordPrompt(voiceChannelById(voice, channelId), wrong);
  state.pendingVoicePasswordChannelId = Number(channelId) || 0;
  if (ui.voiceChannelPasswordTitle) ui.voiceChannelPasswordTitle.textContent = prompt.title;
  const input = ui.voiceChannelPasswordInput;
  if (input) {
    input.value = '';
    input.placeholder = prompt.placeholder;
  }
  modal.hidden = false;
  voice.clock.setTimeout(() => { if (!modal.hidden) input?.focus(); }, FOCUS_DELAY_MS);
}

function closeVoiceChannelPasswordModal(voice) {
  voice.state.pendingVoicePasswordChannelId = 0;
  if (voice.ui.voiceChannelPasswordModal) voice.ui.voiceChannelPasswordModal.hidden = true;
}

function confirmVoiceChannelPassword(voice) {
  const { state, ui } = voice;
  const decision = passwordConfirmDecision(state.pendingVoicePasswordChannelId, ui.voiceChannelPasswordInput?.value);
  if (decision.action === 'refuse') {
    voice.toast(decision.text);
    ui.voiceChannelPasswordInput?.focus();
    return;
  }
  closeVoiceChannelPasswordModal(voice);
  if (decision.action === 'join') joinVoiceChannel(voice, decision.channelId, decision.password);
}

function wireControls(voice) {
  const { ui } = voice;
  ui.confirmVoiceChannelPasswordBtn?.addEventListener('click', () => confirmVoiceChannelPassword(voice));
  ui.cancelVoiceChannelPasswordBtn?.addEventListener('click', () => closeVoiceChannelPasswordModal(voice));
  ui.voiceChannelPasswordInput?.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' || ui.voiceChannelPasswordModal?.hidden) return;
    event.preventDefault();
    confirmVoiceChannelPassword(voice);
  });
  ui.leaveVoiceBtn?.addEventListener('click', () => leaveVoiceChannel(voice));
}

// ---- start -----------------------------------------------------------------------------------------

function sessionOf(bindings) {
  requireBindings('voice session', bindings, NEEDS);
  requireBindings('voice session', bindings.hooks, HOOK_NEEDS);
  return {
    ...bindings,
    clock: bindings.clock || globalThis,
    offerStepTimeoutMs: bindings.offerStepTimeoutMs ?? OFFER_STEP_TIMEOUT_MS,
    confirm: bindings.confirm || ((text) => globalThis.confirm?.(text) ?? false),
    releaseLocal: null,
    preparing: null,
    // Bumped by every release of the microphone: a preparation that finishes after one is discarded.
    mediaGeneration: 0,
    // Bumped by every join and leave request: only the newest request may go out after its preparation.
    requestTicket: 0,
    snapshotGeneration: 0,
  };
}

const SESSION_OPERATIONS = Object.freeze({
  voiceChannelById, ensureVoiceMediaReady, cleanupLocalStream, replaceLocalStream, joinVoiceChannel,
  leaveVoiceChannel, applyVoiceSnapshot, handleVoiceSwitched, handleVoiceKicked, handleVoiceKickOk, kickVoiceUser,
  canKickVoiceUser, openVoiceChannelPasswordModal, closeVoiceChannelPasswordModal, confirmVoiceChannelPassword,
  syncLeaveButton,
});

/**
 * Throws a TypeError naming every missing binding (see `NEEDS`; `hooks` holds `HOOK_NEEDS`).
 * `peers` is the mesh of voice/peers.js, `openVoiceStream(settings)` resolves { stream, release },
 * `iceServers` is the call's list of voice/call-ice-servers.js.
 */
export function initVoiceSession(bindings) {
  const voice = sessionOf(bindings);
  wireControls(voice);
  return Object.fromEntries(Object.entries(SESSION_OPERATIONS).map(([name, fn]) => [name, (...args) => fn(voice, ...args)]));
}
