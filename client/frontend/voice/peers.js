// The peer mesh: one record, card and WebRTC connection per other participant of the voice channel,
// and the offer/answer/ICE exchange over the realtime channel. Every await re-checks that the record
// it works on is still the live one, so a participant who vanishes mid-negotiation breaks nothing.

import { normalizeDescriptor, connectionStateText, ACTIVITY_TEXT_MAX } from './model.js';
import {
  sessionDescriptionOf, candidateOf, connectionKey, queueCandidate, acceptsAnswer, mustQueueCandidate,
} from './signaling-model.js';
import { buildParticipantCard, cardParts, setCardText, showVolume, wireCardClicks } from './cards.js';
import { requireBindings } from '../utils/bindings.js';

// An offer that gets no answer in this time is given up, so the others are never held up by it.
export const ANSWER_TIMEOUT_MS = 20000;
const STABLE_POLL_MS = 100;
const STABLE_POLL_TRIES = 20;
const FALLBACK_NAME = 'Друг';

// What `initVoicePeers` needs, by kind; `clock`, `answerTimeoutMs`, `PeerConnection` and
// `MediaStream` default to the browser's own.
const NEEDS = Object.freeze({
  state: 'object',
  ui: 'object',
  send: 'function',
  toast: 'function',
  playSound: 'function',
  renderAvatar: 'function',
  openProfile: 'function',
  ownName: 'function',
  ownActivity: 'function',
  playback: 'object',
  volumes: 'object',
  iceServers: 'function',
  hooks: 'object',
});
const HOOK_NEEDS = Object.freeze({ startMeter: 'function', renderScreenCount: 'function' });

function noop() {}

// The places where screen sharing joins the mesh. Sharing is not built yet, so they do nothing; it
// will hand its own in as bindings.
const SHARE_NOT_BUILT = Object.freeze({
  ensureScreenTracksForPeer: noop,
  attachRemoteScreen: noop,
  removeRemoteScreen: noop,
  renderScreenHint: noop,
  peerJoinedWhileSharing: noop,
  renameScreenCard: noop,
});

function activityOf(value) {
  return typeof value === 'string' ? value.slice(0, ACTIVITY_TEXT_MAX) : undefined;
}

function doc(mesh) {
  return mesh.ui.participants?.ownerDocument || globalThis.document;
}

function live(mesh, key, peer) {
  return mesh.peers.get(key) === peer;
}

// The record is still the live one and `pc` is still its connection.
function current(mesh, peer, pc) {
  return live(mesh, peer.id, peer) && peer.pc === pc;
}

function hasSelf(state) {
  return state.selfId !== null && state.selfId !== undefined;
}

function drawAvatar(mesh, peer) {
  const { avatar } = cardParts(peer.card);
  if (avatar) mesh.renderAvatar(avatar, peer.name, peer.avatar, peer.userId ? String(peer.userId) : peer.name);
}

function stateLine(peer) {
  if (peer.activityText) return peer.activityText;
  return peer.rawVoiceStream ? 'Микрофон подключён' : 'Подключение…';
}

function setPeerVolume(mesh, peer, raw) {
  peer.voiceVolume = showVolume(peer.card, raw);
  mesh.playback.setVolume(peer, peer.voiceVolume);
}

// The loudness chosen for an account follows it to every card it gets.
function applySavedVolume(mesh, peer) {
  const saved = peer.userId > 0 ? mesh.volumes.load(peer.userId) : null;
  if (saved === null) return;
  const { range } = cardParts(peer.card);
  if (range) range.value = String(saved);
  setPeerVolume(mesh, peer, saved);
}

// ---- records and cards ---------------------------------------------------------------------------

function renderCount(mesh) {
  const { ui, state } = mesh;
  if (!ui.participantCount) return;
  ui.participantCount.textContent = String((hasSelf(state) ? 1 : 0) + mesh.peers.size);
}

function updatePeerShell(mesh, peer, { name, avatar, userId, activityType, activityText }) {
  if (name && name !== FALLBACK_NAME && name !== peer.name) {
    peer.name = name;
    setCardText(peer.card, 'name', name);
    mesh.share.renameScreenCard(peer);
  }
  if (avatar && avatar !== peer.avatar) peer.avatar = avatar;
  drawAvatar(mesh, peer);
  if (Number(userId) > 0 && peer.userId !== Number(userId)) {
    peer.userId = Number(userId);
    peer.card.setAttribute('data-user-id', String(peer.userId));
    applySavedVolume(mesh, peer);
  }
  if (activityType !== undefined) peer.activityType = String(activityType || '');
  if (activityText !== undefined) peer.activityText = activityOf(activityText) || '';
  setCardText(peer.card, 'state', stateLine(peer));
  return peer;
}

function newPeerRecord(key, id, { name, avatar, userId, activityType, activityText }) {
  return {
    id: key,
    target: id,
    userId: Number(userId) > 0 ? Number(userId) : 0,
    name: name || '',
    avatar: avatar || '',
    activityType: String(activityType || ''),
    activityText: activityOf(activityText) || '',
    card: null,
    pc: null,
    voiceSender: null,
    audio: null,
    rawVoiceStream: null,
    voiceSource: null,
    voiceGain: null,
    voiceLimiter: null,
    voiceTargetVolume: null,
    voiceVolume: 1,
    candidates: [],
    meterStop: null,
    screenVideo: null,
    screenCard: null,
    screenSenders: [],
    remoteScreenStreamId: null,
    remoteScreenHasAudio: false,
    remoteShareKind: 'screen',
    negotiationPromise: Promise.resolve(),
    answerTimer: null,
  };
}

function createPeerShell(mesh, key, id, fields) {
  const peer = newPeerRecord(key, id, fields);
  peer.card = buildParticipantCard(doc(mesh), {
    elementId: `peer-${key}`, userId: peer.userId, name: peer.name, stateText: stateLine(peer), withVolume: true,
  });
  mesh.ui.participants?.append(peer.card);
  cardParts(peer.card).range?.addEventListener('input', (event) => {
    setPeerVolume(mesh, peer, event.target.value);
    if (peer.userId > 0) mesh.volumes.save(peer.userId, peer.voiceVolume);
  });
  applySavedVolume(mesh, peer);
  mesh.peers.set(key, peer);
  mesh.share.renderScreenHint();
  drawAvatar(mesh, peer);
  return peer;
}

/** Creates or updates the record of connection `id`; returns it, or null for an unusable id. */
function addPeerShell(mesh, id, name = '', avatar = '', userId = 0, activityType = undefined, activityText = undefined) {
  const key = connectionKey(id);
  if (!key) return null;
  const fields = { name, avatar, userId, activityType, activityText };
  const existing = mesh.peers.get(key);
  return existing ? updatePeerShell(mesh, existing, fields) : createPeerShell(mesh, key, id, fields);
}

function ensureLocalCard(mesh) {
  const { state, ui } = mesh;
  if (!hasSelf(state) || !ui.participants) return null;
  const elementId = `peer-${state.selfId}`;
  let card = doc(mesh).getElementById(elementId);
  if (!card) {
    card = buildParticipantCard(doc(mesh), {
      elementId, userId: state.account?.id, name: '', stateText: '', withVolume: false,
    });
    ui.participants.replaceChildren(card);
    state.localMeterStop?.();
    state.localMeterStop = state.localStream ? mesh.startMeter(card, state.localStream) || null : null;
  }
  const name = mesh.ownName() || state.selfName || '';
  setCardText(card, 'name', `${name} (ты)`);
  setCardText(card, 'state', mesh.ownActivity() || 'Микрофон подключён');
  const { avatar } = cardParts(card);
  if (avatar) mesh.renderAvatar(avatar, name, state.profile?.avatar || state.account?.avatar || '', String(state.account?.id || name));
  return card;
}

// ---- connections ----------------------------------------------------------------------------------

function clearAnswerTimer(mesh, peer) {
  if (peer.answerTimer) mesh.clock.clearTimeout(peer.answerTimer);
  peer.answerTimer = null;
}

function closeConnection(mesh, peer) {
  clearAnswerTimer(mesh, peer);
  const pc = peer.pc;
  peer.pc = null;
  peer.voiceSender = null;
  peer.screenSenders = [];
  if (!pc) return;
  pc.onicecandidate = null;
  pc.onconnectionstatechange = null;
  pc.ontrack = null;
  try { pc.close(); } catch (error) { console.warn('Murmelo peer close failed:', error); }
}

// Gives up a connection whose offer was never answered; a later offer from either side starts anew.
function armAnswerTimer(mesh, key, peer, pc) {
  clearAnswerTimer(mesh, peer);
  peer.answerTimer = mesh.clock.setTimeout(() => {
    peer.answerTimer = null;
    if (!live(mesh, key, peer) || peer.pc !== pc || pc.signalingState !== 'have-local-offer') return;
    console.warn('Murmelo peer gave no answer, dropping its connection:', key);
    closeConnection(mesh, peer);
    peer.candidates = [];
    setCardText(peer.card, 'state', connectionStateText('failed'));
  }, mesh.answerTimeoutMs);
}

// The connection's events reach the record only while both are still current.
function followConnection(mesh, peer, pc) {
  pc.onicecandidate = (event) => {
    if (!event.candidate || !current(mesh, peer, pc)) return;
    const payload = typeof event.candidate.toJSON === 'function' ? event.candidate.toJSON() : event.candidate;
    mesh.send({ type: 'ice-candidate', target: peer.target, payload });
  };
  pc.onconnectionstatechange = () => {
    if (!current(mesh, peer, pc)) return;
    if (pc.connectionState === 'connected') clearAnswerTimer(mesh, peer);
    setCardText(peer.card, 'state', connectionStateText(pc.connectionState, peer.activityText));
  };
  pc.ontrack = (event) => {
    if (current(mesh, peer, pc)) handleRemoteTrack(mesh, peer, event);
  };
}

function openConnection(mesh, peer, iceServers) {
  const pc = new mesh.PeerConnection({ iceServers });
  peer.pc = pc;
  const stream = mesh.state.localStream;
  const track = stream?.getAudioTracks?.()[0];
  if (track) peer.voiceSender = pc.addTrack(track, stream);
  mesh.share.ensureScreenTracksForPeer(peer);
  followConnection(mesh, peer, pc);
  return pc;
}

// The record's connection, made once the call's ICE servers are known; null when the record went
// away meanwhile. Candidates that arrive during the wait are queued as for any connection without
// its remote side.
async function createPeerConnection(mesh, id, name = '', avatar = '') {
  const peer = addPeerShell(mesh, id, name || FALLBACK_NAME, avatar);
  if (!peer) throw new Error('Murmelo peer id is unusable');
  if (peer.pc) return peer.pc;
  const iceServers = await mesh.iceServers();
  if (!live(mesh, peer.id, peer)) return null;
  return peer.pc || openConnection(mesh, peer, iceServers);
}

function sendDescription(mesh, peer, pc, type) {
  const local = pc.localDescription;
  mesh.send({ type, target: peer.target, payload: { type: local.type, sdp: local.sdp } });
}

async function sendOffer(mesh, peer, pc) {
  const offer = await pc.createOffer();
  if (!current(mesh, peer, pc)) return false;
  await pc.setLocalDescription(offer);
  if (!current(mesh, peer, pc)) return false;
  sendDescription(mesh, peer, pc, 'offer');
  armAnswerTimer(mesh, peer.id, peer, pc);
  return true;
}

async function makeOffer(mesh, id, name = '', avatar = '') {
  const pc = await createPeerConnection(mesh, id, name, avatar);
  return pc ? sendOffer(mesh, mesh.peers.get(connectionKey(id)), pc) : false;
}

async function flushCandidates(mesh, id) {
  const peer = mesh.peers.get(connectionKey(id));
  const pc = peer?.pc;
  while (pc && peer.candidates.length && peer.pc === pc) {
    const candidate = peer.candidates.shift();
    try {
      await pc.addIceCandidate(candidate);
    } catch (error) {
      console.warn('Murmelo queued candidate refused:', error);
    }
  }
}

async function receiveOffer(mesh, id, name, avatar, description) {
  const key = connectionKey(id);
  const pc = await createPeerConnection(mesh, id, name, avatar);
  if (!pc) return;
  const peer = mesh.peers.get(key);
  clearAnswerTimer(mesh, peer);
  if (pc.signalingState === 'have-local-offer') {
    // Both sides offered: this side yields and answers.
    try { await pc.setLocalDescription({ type: 'rollback' }); } catch { /* the remote offer still goes on */ }
  }
  if (!current(mesh, peer, pc)) return;
  await pc.setRemoteDescription(description);
  await flushCandidates(mesh, key);
  if (!current(mesh, peer, pc)) return;
  const answer = await pc.createAnswer();
  if (!current(mesh, peer, pc)) return;
  await pc.setLocalDescription(answer);
  if (!current(mesh, peer, pc)) return;
  sendDescription(mesh, peer, pc, 'answer');
  peer.negotiationPromise = Promise.resolve();
}

async function receiveAnswer(mesh, id, description) {
  const key = connectionKey(id);
  const peer = mesh.peers.get(key);
  const pc = peer?.pc;
  if (!acceptsAnswer(pc)) return;
  clearAnswerTimer(mesh, peer);
  await pc.setRemoteDescription(description);
  if (live(mesh, key, peer) && peer.pc === pc) await flushCandidates(mesh, key);
}

async function receiveIceCandidate(mesh, id, candidate) {
  const peer = addPeerShell(mesh, id, FALLBACK_NAME);
  if (!peer) return;
  if (mustQueueCandidate(peer.pc)) {
    if (!queueCandidate(peer.candidates, candidate)) console.warn('Murmelo candidate queue full, dropped one:', peer.id);
    return;
  }
  try {
    await peer.pc.addIceCandidate(candidate);
  } catch (error) {
    console.warn('Murmelo candidate refused:', error);
  }
}

function waitStable(clock, pc) {
  return new Promise((resolve, reject) => {
    let tries = 0;
    const check = () => {
      if (pc.signalingState === 'stable') { resolve(); return; }
      tries += 1;
      if (tries > STABLE_POLL_TRIES || pc.signalingState === 'closed') { reject(new Error('Peer signaling is not stable')); return; }
      clock.setTimeout(check, STABLE_POLL_MS);
    };
    check();
  });
}

function renegotiatePeer(mesh, peer) {
  const pc = peer?.pc;
  if (!pc || pc.signalingState === 'closed' || !live(mesh, peer.id, peer)) return Promise.resolve(false);
  peer.negotiationPromise = peer.negotiationPromise
    .catch(() => {})
    .then(() => waitStable(mesh.clock, pc))
    .then(() => (current(mesh, peer, pc) ? sendOffer(mesh, peer, pc) : false));
  return peer.negotiationPromise;
}

function handleRemoteTrack(mesh, peer, event) {
  const track = event.track;
  const stream = event.streams?.[0] || new mesh.MediaStream([track]);
  const isShare = track.kind === 'video'
    || stream.getVideoTracks().length > 0
    || (peer.remoteScreenStreamId && stream.id === peer.remoteScreenStreamId);
  if (isShare) {
    mesh.share.attachRemoteScreen(peer, stream, track);
    return;
  }
  if (track.kind !== 'audio') return;
  peer.rawVoiceStream = stream;
  mesh.playback.attach(peer, stream);
  if (!peer.meterStop) peer.meterStop = mesh.startMeter(peer.card, stream) || null;
  if (!peer.pc || peer.pc.connectionState !== 'connected') setCardText(peer.card, 'state', stateLine(peer));
}

function removePeer(mesh, id) {
  const key = connectionKey(id);
  const peer = mesh.peers.get(key);
  if (!peer) return;
  mesh.peers.delete(key);
  closeConnection(mesh, peer);
  mesh.playback.detach(peer);
  peer.rawVoiceStream = null;
  peer.meterStop?.();
  peer.meterStop = null;
  peer.candidates = [];
  mesh.share.removeRemoteScreen(peer);
  peer.card?.remove();
  mesh.state.screenStatsCache?.delete(`${key}:out`);
  mesh.state.screenStatsCache?.delete(`${key}:in`);
  mesh.share.renderScreenHint();
}

function removeAllPeers(mesh) {
  for (const key of [...mesh.peers.keys()]) removePeer(mesh, key);
}

// ---- realtime messages ---------------------------------------------------------------------------

function inVoice(state) {
  return Boolean(state.activeVoiceChannel);
}

function isSelf(state, key) {
  return hasSelf(state) && key === String(state.selfId);
}

// The descriptor of a peer frame about someone else in the joined channel, or null.
function otherPeer(state, message) {
  const d = normalizeDescriptor(message?.peer);
  return d && inVoice(state) && !isSelf(state, d.id) ? d : null;
}

function handlePeerJoined(mesh, message) {
  const d = otherPeer(mesh.state, message);
  if (!d) return;
  const peer = addPeerShell(mesh, d.id, d.name, d.avatar, d.userId, d.activityType, d.activityText);
  if (!peer) return;
  renderCount(mesh);
  mesh.playSound('join');
  mesh.toast(`${d.name || 'Пользователь'} вошёл в канал`);
  mesh.share.peerJoinedWhileSharing(peer);
}

function handlePeerProfile(mesh, message) {
  const d = otherPeer(mesh.state, message);
  if (!d) return;
  addPeerShell(mesh, d.id, d.name || FALLBACK_NAME, d.avatar, d.userId, d.activityType, d.activityText);
  renderCount(mesh);
}

function handlePeerLeft(mesh, message) {
  const key = connectionKey(message?.peerId);
  const peer = mesh.peers.get(key);
  if (!peer) return;
  const name = peer.name && peer.name !== FALLBACK_NAME ? peer.name : 'Пользователь';
  removePeer(mesh, key);
  renderCount(mesh);
  mesh.renderScreenCount();
  mesh.playSound('leave');
  mesh.toast(`${name} вышел из канала`);
}

// A failed step is logged, not retried: the card shows the connection's state.
async function guarded(kind, step) {
  try {
    await step();
  } catch (error) {
    console.warn(`Murmelo ${kind} failed:`, error);
  }
}

function relayed(state, message, check) {
  const key = connectionKey(message?.from);
  if (!key || isSelf(state, key) || !inVoice(state)) return null;
  const value = check(message.payload);
  return value ? { key, from: message.from, value } : null;
}

function handleOffer(mesh, message) {
  const frame = relayed(mesh.state, message, (p) => sessionDescriptionOf(p, 'offer'));
  if (!frame) return Promise.resolve();
  const name = typeof message.name === 'string' ? message.name : '';
  const avatar = typeof message.avatar === 'string' ? message.avatar : '';
  return guarded('offer', () => receiveOffer(mesh, frame.from, name, avatar, frame.value));
}

function handleAnswer(mesh, message) {
  const frame = relayed(mesh.state, message, (p) => sessionDescriptionOf(p, 'answer'));
  return frame ? guarded('answer', () => receiveAnswer(mesh, frame.from, frame.value)) : Promise.resolve();
}

function handleIceCandidate(mesh, message) {
  const frame = relayed(mesh.state, message, candidateOf);
  return frame ? guarded('candidate', () => receiveIceCandidate(mesh, frame.from, frame.value)) : Promise.resolve();
}

// ---- start ---------------------------------------------------------------------------------------

function meshOf(bindings) {
  requireBindings('voice peers', bindings, NEEDS);
  requireBindings('voice peers', bindings.hooks, HOOK_NEEDS);
  const { hooks } = bindings;
  return {
    ...bindings,
    peers: bindings.state.peers,
    clock: bindings.clock || globalThis,
    answerTimeoutMs: bindings.answerTimeoutMs ?? ANSWER_TIMEOUT_MS,
    PeerConnection: bindings.PeerConnection || globalThis.RTCPeerConnection,
    MediaStream: bindings.MediaStream || globalThis.MediaStream,
    startMeter: hooks.startMeter,
    renderScreenCount: hooks.renderScreenCount,
    share: SHARE_NOT_BUILT,
  };
}

const MESH_OPERATIONS = Object.freeze({
  addPeerShell, ensureLocalCard, createPeerConnection, makeOffer, receiveOffer, receiveAnswer, receiveIceCandidate,
  flushCandidates, renegotiatePeer, removePeer, removeAllPeers, handleRemoteTrack, renderCount, handlePeerJoined,
  handlePeerProfile, handlePeerLeft, handleOffer, handleAnswer, handleIceCandidate,
});

/**
 * Starts the mesh. Throws a TypeError naming every missing binding (see `NEEDS`; `hooks` holds
 * `startMeter(card, stream)` and `renderScreenCount()`). `playback` has the audio/playback.js form,
 * `volumes` the audio/volumes.js form, `iceServers()` resolves the call's ICE list for a new connection.
 */
export function initVoicePeers(bindings) {
  const mesh = meshOf(bindings);
  wireCardClicks(mesh.ui.participants, (userId) => mesh.openProfile(userId));
  return Object.fromEntries(Object.entries(MESH_OPERATIONS).map(([name, fn]) => [name, (...args) => fn(mesh, ...args)]));
}
