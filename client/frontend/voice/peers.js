// The peer mesh: one record, card and WebRTC connection per other participant of the voice channel,
// and the offer/answer/ICE exchange over the realtime channel. Every await re-checks that the record
// it works on is still the live one, so a participant who vanishes mid-negotiation breaks nothing.

import { normalizeDescriptor, connectionStateText, ACTIVITY_TEXT_MAX } from './model.js';
import {
  sessionDescriptionOf, candidateOf, connectionKey, queueCandidate, acceptsAnswer, mustQueueCandidate,
} from './signaling-model.js';
import { createVoicePlayback } from '../audio/playback.js';
import { buildParticipantCard, cardParts, setCardText, showVolume, wireCardClicks } from './cards.js';

// An offer that gets no answer in this time is given up, so the others are never held up by it.
export const ANSWER_TIMEOUT_MS = 20000;
const STABLE_POLL_MS = 100;
const STABLE_POLL_TRIES = 20;
const FALLBACK_NAME = 'Друг';

function noop() {}

function activityOf(value) {
  return typeof value === 'string' ? value.slice(0, ACTIVITY_TEXT_MAX) : undefined;
}

/**
 * Starts the mesh. Bindings: `state`, `ui`, `send(message)`, `toast(text)`, `renderAvatar(el, name,
 * avatar, key)`, `openProfile(userId)`, `playSound(kind)`, `ownName()`, `ownActivity()`; optional
 * `PeerConnection` and `MediaStream` constructors, `clock` ({ setTimeout, clearTimeout }),
 * `answerTimeoutMs`, `playback` (audio/playback.js form) and `hooks` for meters and shares.
 */
export function initVoicePeers(bindings) {
  const { state, ui, send, toast } = bindings;
  const clock = bindings.clock || globalThis;
  const answerTimeoutMs = bindings.answerTimeoutMs ?? ANSWER_TIMEOUT_MS;
  const PeerConnection = bindings.PeerConnection || globalThis.RTCPeerConnection;
  const MediaStreamType = bindings.MediaStream || globalThis.MediaStream;
  const hooks = {
    startMeter: () => null,
    ensureScreenTracksForPeer: noop,
    attachRemoteScreen: noop,
    removeRemoteScreen: noop,
    renderScreenHint: noop,
    peerJoinedWhileSharing: noop,
    ...bindings.hooks,
  };
  const playSound = bindings.playSound || noop;
  const renderAvatar = bindings.renderAvatar || noop;
  const peers = state.peers;
  const playback = bindings.playback || createVoicePlayback({ doc, peers: () => peers.values() });
  const volumes = bindings.volumes || { load: () => null, save: noop };

  function doc() {
    return ui.participants?.ownerDocument || globalThis.document;
  }

  function live(key, peer) {
    return peers.get(key) === peer;
  }

  function drawAvatar(peer) {
    const { avatar } = cardParts(peer.card);
    if (avatar) renderAvatar(avatar, peer.name, peer.avatar, peer.userId ? String(peer.userId) : peer.name);
  }

  function stateLine(peer) {
    if (peer.activityText) return peer.activityText;
    return peer.rawVoiceStream ? 'Микрофон подключён' : 'Подключение…';
  }

  function setPeerVolume(peer, raw) {
    peer.voiceVolume = showVolume(peer.card, raw);
    playback.setVolume(peer, peer.voiceVolume);
  }

  // The loudness chosen for an account follows it to every card it gets.
  function applySavedVolume(peer) {
    const saved = peer.userId > 0 ? volumes.load(peer.userId) : null;
    if (saved === null) return;
    const { range } = cardParts(peer.card);
    if (range) range.value = String(saved);
    setPeerVolume(peer, saved);
  }

  // ---- records and cards ---------------------------------------------------------------------------

  function renderCount() {
    if (!ui.participantCount) return;
    const own = state.selfId !== null && state.selfId !== undefined ? 1 : 0;
    ui.participantCount.textContent = String(own + peers.size);
  }

  /** Creates or updates the record of connection `id`; returns it, or null for an unusable id. */
  function addPeerShell(id, name = '', avatar = '', userId = 0, activityType = undefined, activityText = undefined) {
    const key = connectionKey(id);
    if (!key) return null;
    const existing = peers.get(key);
    if (existing) {
      if (name && name !== FALLBACK_NAME && name !== existing.name) {
        existing.name = name;
        setCardText(existing.card, 'name', name);
        hooks.renameScreenCard?.(existing);
      }
      if (avatar && avatar !== existing.avatar) existing.avatar = avatar;
      drawAvatar(existing);
      if (Number(userId) > 0 && existing.userId !== Number(userId)) {
        existing.userId = Number(userId);
        existing.card.setAttribute('data-user-id', String(existing.userId));
        applySavedVolume(existing);
      }
      if (activityType !== undefined) existing.activityType = String(activityType || '');
      if (activityText !== undefined) existing.activityText = activityOf(activityText) || '';
      setCardText(existing.card, 'state', stateLine(existing));
      return existing;
    }
    const peer = {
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
    peer.card = buildParticipantCard(doc(), {
      elementId: `peer-${key}`, userId: peer.userId, name: peer.name, stateText: stateLine(peer), withVolume: true,
    });
    ui.participants?.append(peer.card);
    cardParts(peer.card).range?.addEventListener('input', (event) => {
      setPeerVolume(peer, event.target.value);
      if (peer.userId > 0) volumes.save(peer.userId, peer.voiceVolume);
    });
    applySavedVolume(peer);
    peers.set(key, peer);
    hooks.renderScreenHint();
    drawAvatar(peer);
    return peer;
  }

  function ensureLocalCard() {
    if (state.selfId === null || state.selfId === undefined || !ui.participants) return null;
    const elementId = `peer-${state.selfId}`;
    let card = doc().getElementById(elementId);
    if (!card) {
      card = buildParticipantCard(doc(), {
        elementId, userId: state.account?.id, name: '', stateText: '', withVolume: false,
      });
      ui.participants.replaceChildren(card);
      state.localMeterStop?.();
      state.localMeterStop = state.localStream ? hooks.startMeter(card, state.localStream) || null : null;
    }
    const name = bindings.ownName?.() || state.selfName || '';
    setCardText(card, 'name', `${name} (ты)`);
    setCardText(card, 'state', bindings.ownActivity?.() || 'Микрофон подключён');
    const { avatar } = cardParts(card);
    if (avatar) renderAvatar(avatar, name, state.profile?.avatar || state.account?.avatar || '', String(state.account?.id || name));
    return card;
  }

  // ---- connections ----------------------------------------------------------------------------------

  function clearAnswerTimer(peer) {
    if (peer.answerTimer) clock.clearTimeout(peer.answerTimer);
    peer.answerTimer = null;
  }

  function closeConnection(peer) {
    clearAnswerTimer(peer);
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
  function armAnswerTimer(key, peer, pc) {
    clearAnswerTimer(peer);
    peer.answerTimer = clock.setTimeout(() => {
      peer.answerTimer = null;
      if (!live(key, peer) || peer.pc !== pc || pc.signalingState !== 'have-local-offer') return;
      console.warn('Murmelo peer gave no answer, dropping its connection:', key);
      closeConnection(peer);
      peer.candidates = [];
      setCardText(peer.card, 'state', connectionStateText('failed'));
    }, answerTimeoutMs);
  }

  function createPeerConnection(id, name = '', avatar = '') {
    const peer = addPeerShell(id, name || FALLBACK_NAME, avatar);
    if (!peer) throw new Error('Murmelo peer id is unusable');
    if (peer.pc) return peer.pc;
    const pc = new PeerConnection({ iceServers: state.iceServers || [] });
    peer.pc = pc;
    const stream = state.localStream;
    const track = stream?.getAudioTracks?.()[0];
    if (track) peer.voiceSender = pc.addTrack(track, stream);
    hooks.ensureScreenTracksForPeer(peer);
    pc.onicecandidate = (event) => {
      if (!event.candidate || !live(peer.id, peer) || peer.pc !== pc) return;
      const payload = typeof event.candidate.toJSON === 'function' ? event.candidate.toJSON() : event.candidate;
      send({ type: 'ice-candidate', target: peer.target, payload });
    };
    pc.onconnectionstatechange = () => {
      if (!live(peer.id, peer) || peer.pc !== pc) return;
      if (pc.connectionState === 'connected') clearAnswerTimer(peer);
      setCardText(peer.card, 'state', connectionStateText(pc.connectionState, peer.activityText));
    };
    pc.ontrack = (event) => {
      if (live(peer.id, peer) && peer.pc === pc) handleRemoteTrack(peer, event);
    };
    return pc;
  }

  async function sendOffer(peer, pc) {
    const offer = await pc.createOffer();
    if (!live(peer.id, peer) || peer.pc !== pc) return false;
    await pc.setLocalDescription(offer);
    if (!live(peer.id, peer) || peer.pc !== pc) return false;
    const local = pc.localDescription;
    send({ type: 'offer', target: peer.target, payload: { type: local.type, sdp: local.sdp } });
    armAnswerTimer(peer.id, peer, pc);
    return true;
  }

  async function makeOffer(id, name = '', avatar = '') {
    const pc = createPeerConnection(id, name, avatar);
    return sendOffer(peers.get(connectionKey(id)), pc);
  }

  async function flushCandidates(id) {
    const peer = peers.get(connectionKey(id));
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

  async function receiveOffer(id, name, avatar, description) {
    const key = connectionKey(id);
    const pc = createPeerConnection(id, name, avatar);
    const peer = peers.get(key);
    clearAnswerTimer(peer);
    if (pc.signalingState === 'have-local-offer') {
      // Both sides offered: this side yields and answers.
      try { await pc.setLocalDescription({ type: 'rollback' }); } catch { /* the remote offer still goes on */ }
    }
    if (!live(key, peer) || peer.pc !== pc) return;
    await pc.setRemoteDescription(description);
    await flushCandidates(key);
    if (!live(key, peer) || peer.pc !== pc) return;
    const answer = await pc.createAnswer();
    if (!live(key, peer) || peer.pc !== pc) return;
    await pc.setLocalDescription(answer);
    if (!live(key, peer) || peer.pc !== pc) return;
    const local = pc.localDescription;
    send({ type: 'answer', target: peer.target, payload: { type: local.type, sdp: local.sdp } });
    peer.negotiationPromise = Promise.resolve();
  }

  async function receiveAnswer(id, description) {
    const key = connectionKey(id);
    const peer = peers.get(key);
    const pc = peer?.pc;
    if (!acceptsAnswer(pc)) return;
    clearAnswerTimer(peer);
    await pc.setRemoteDescription(description);
    if (live(key, peer) && peer.pc === pc) await flushCandidates(key);
  }

  async function receiveIceCandidate(id, candidate) {
    const peer = addPeerShell(id, FALLBACK_NAME);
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

  function waitStable(pc) {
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

  function renegotiatePeer(peer) {
    const pc = peer?.pc;
    if (!pc || pc.signalingState === 'closed' || !live(peer.id, peer)) return Promise.resolve(false);
    peer.negotiationPromise = peer.negotiationPromise
      .catch(() => {})
      .then(() => waitStable(pc))
      .then(() => (live(peer.id, peer) && peer.pc === pc ? sendOffer(peer, pc) : false));
    return peer.negotiationPromise;
  }

  function handleRemoteTrack(peer, event) {
    const track = event.track;
    const stream = event.streams?.[0] || new MediaStreamType([track]);
    const isShare = track.kind === 'video'
      || stream.getVideoTracks().length > 0
      || (peer.remoteScreenStreamId && stream.id === peer.remoteScreenStreamId);
    if (isShare) {
      hooks.attachRemoteScreen(peer, stream, track);
      return;
    }
    if (track.kind !== 'audio') return;
    peer.rawVoiceStream = stream;
    playback.attach(peer, stream);
    if (!peer.meterStop) peer.meterStop = hooks.startMeter(peer.card, stream) || null;
    if (!peer.pc || peer.pc.connectionState !== 'connected') setCardText(peer.card, 'state', stateLine(peer));
  }

  function removePeer(id) {
    const key = connectionKey(id);
    const peer = peers.get(key);
    if (!peer) return;
    peers.delete(key);
    closeConnection(peer);
    playback.detach(peer);
    peer.rawVoiceStream = null;
    peer.meterStop?.();
    peer.meterStop = null;
    peer.candidates = [];
    hooks.removeRemoteScreen(peer);
    peer.card?.remove();
    state.screenStatsCache?.delete(`${key}:out`);
    state.screenStatsCache?.delete(`${key}:in`);
    hooks.renderScreenHint();
  }

  function removeAllPeers() {
    for (const key of [...peers.keys()]) removePeer(key);
  }

  // ---- realtime messages ---------------------------------------------------------------------------

  function inVoice() {
    return Boolean(state.activeVoiceChannel);
  }

  function isSelf(key) {
    return state.selfId !== null && state.selfId !== undefined && key === String(state.selfId);
  }

  function handlePeerJoined(message) {
    const d = normalizeDescriptor(message?.peer);
    if (!d || !inVoice() || isSelf(d.id)) return;
    const peer = addPeerShell(d.id, d.name, d.avatar, d.userId, d.activityType, d.activityText);
    if (!peer) return;
    renderCount();
    playSound('join');
    toast(`${d.name || 'Пользователь'} вошёл в канал`);
    hooks.peerJoinedWhileSharing(peer);
  }

  function handlePeerProfile(message) {
    const d = normalizeDescriptor(message?.peer);
    if (!d || !inVoice() || isSelf(d.id)) return;
    addPeerShell(d.id, d.name || FALLBACK_NAME, d.avatar, d.userId, d.activityType, d.activityText);
    renderCount();
  }

  function handlePeerLeft(message) {
    const key = connectionKey(message?.peerId);
    const peer = peers.get(key);
    if (!peer) return;
    const name = peer.name && peer.name !== FALLBACK_NAME ? peer.name : 'Пользователь';
    removePeer(key);
    renderCount();
    hooks.renderScreenCount?.();
    playSound('leave');
    toast(`${name} вышел из канала`);
  }

  // A failed step is logged, not retried: the card shows the connection's state.
  async function guarded(kind, step) {
    try {
      await step();
    } catch (error) {
      console.warn(`Murmelo ${kind} failed:`, error);
    }
  }

  function relayed(message, check) {
    const key = connectionKey(message?.from);
    if (!key || isSelf(key) || !inVoice()) return null;
    const value = check(message.payload);
    return value ? { key, from: message.from, value } : null;
  }

  function handleOffer(message) {
    const frame = relayed(message, (p) => sessionDescriptionOf(p, 'offer'));
    if (!frame) return Promise.resolve();
    const name = typeof message.name === 'string' ? message.name : '';
    const avatar = typeof message.avatar === 'string' ? message.avatar : '';
    return guarded('offer', () => receiveOffer(frame.from, name, avatar, frame.value));
  }

  function handleAnswer(message) {
    const frame = relayed(message, (p) => sessionDescriptionOf(p, 'answer'));
    return frame ? guarded('answer', () => receiveAnswer(frame.from, frame.value)) : Promise.resolve();
  }

  function handleIceCandidate(message) {
    const frame = relayed(message, candidateOf);
    return frame ? guarded('candidate', () => receiveIceCandidate(frame.from, frame.value)) : Promise.resolve();
  }

  wireCardClicks(ui.participants, (userId) => bindings.openProfile?.(userId));

  return {
    addPeerShell,
    ensureLocalCard,
    createPeerConnection,
    makeOffer,
    receiveOffer,
    receiveAnswer,
    receiveIceCandidate,
    flushCandidates,
    renegotiatePeer,
    removePeer,
    removeAllPeers,
    handleRemoteTrack,
    renderCount,
    handlePeerJoined,
    handlePeerProfile,
    handlePeerLeft,
    handleOffer,
    handleAnswer,
    handleIceCandidate,
  };
}
