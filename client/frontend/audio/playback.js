// Playing each participant's voice. Up to 100 % the peer's own media element plays it (native
// playback); louder settings go through one shared audio context with a gain and a limiter (boosted
// playback), while the element keeps the remote stream flowing at volume 0. Deafen and the output
// device reach both forms.

import { requireBindings } from '../utils/bindings.js';

const LIMITER = Object.freeze({ threshold: -4, knee: 10, ratio: 10, attack: 0.003, release: 0.14 });
const VOLUME_TIME_CONSTANT = 0.012;
const DEAFEN_TIME_CONSTANT = 0.01;

// What `createVoicePlayback` needs, by kind; `AudioContext` and `logger` default to the browser's.
const NEEDS = Object.freeze({ doc: 'function', deafened: 'function', outputDevice: 'function', peers: 'function' });

const clamp = (value, low, high) => Math.min(high, Math.max(low, Number(value) || 0));

// `player` is the state of one playback: its bindings and the shared context once made.
function sharedContext(player) {
  if (typeof player.Context !== 'function') throw new Error('Web Audio API недоступен');
  if (!player.shared || player.shared.state === 'closed') {
    player.shared = new player.Context({ sampleRate: 48000, latencyHint: 'interactive' });
  }
  return player.shared;
}

async function routeTo(player, target) {
  if (typeof target?.setSinkId !== 'function') return;
  try {
    const device = await player.outputDevice();
    if (!device) return;
    await target.setSinkId(device);
  } catch (error) {
    player.logger.warn('Murmelo output device could not be applied:', error);
  }
}

async function prepareContext(player) {
  const context = sharedContext(player);
  if (context.state === 'suspended') await context.resume();
  if (context.state !== 'running') throw new Error(`AudioContext is ${context.state}`);
  await routeTo(player, context);
  return context;
}

function ensureElement(player, peer) {
  if (peer.audio) return;
  const audio = player.doc().createElement('audio');
  audio.autoplay = true;
  audio.playsInline = true;
  audio.hidden = true;
  peer.card?.append(audio);
  peer.audio = audio;
}

function startElement(peer) {
  if (peer.audio.srcObject !== peer.rawVoiceStream) peer.audio.srcObject = peer.rawVoiceStream;
  Promise.resolve(peer.audio.play?.()).catch(() => { /* a refused start is ignored */ });
}

function disconnectGraph(peer) {
  for (const node of [peer.voiceSource, peer.voiceGain, peer.voiceLimiter]) {
    try { node?.disconnect(); } catch { /* already apart */ }
  }
  peer.voiceSource = null;
  peer.voiceGain = null;
  peer.voiceLimiter = null;
  peer.voiceTargetVolume = null;
}

function playNative(player, peer, volume) {
  if (!peer.audio || !peer.rawVoiceStream) return;
  disconnectGraph(peer);
  peer.audio.volume = clamp(volume, 0, 1);
  peer.audio.muted = player.deafened();
  void routeTo(player, peer.audio);
  startElement(peer);
}

// source → gain → limiter → the context's output, at `target` loudness (0 while deafened).
function connectBoostGraph(context, peer, target, deafened) {
  const source = context.createMediaStreamSource(peer.rawVoiceStream);
  const gain = context.createGain();
  const limiter = context.createDynamicsCompressor();
  for (const [name, value] of Object.entries(LIMITER)) limiter[name].value = value;
  gain.gain.value = deafened ? 0 : target;
  source.connect(gain);
  gain.connect(limiter);
  limiter.connect(context.destination);
  Object.assign(peer, { voiceSource: source, voiceGain: gain, voiceLimiter: limiter, voiceTargetVolume: target });
}

async function playBoosted(player, peer, volume) {
  if (!peer.audio || !peer.rawVoiceStream) return;
  try {
    const context = await prepareContext(player);
    disconnectGraph(peer);
    connectBoostGraph(context, peer, clamp(volume, 1, 2), player.deafened());
    // The element keeps the remote stream flowing; the sound comes out of the context only.
    peer.audio.muted = false;
    peer.audio.volume = 0;
    startElement(peer);
  } catch (error) {
    player.logger.warn('Murmelo boosted playback failed, playing at normal loudness:', error);
    playNative(player, peer, 1);
  }
}

function moveGain(peer, value, timeConstant) {
  const param = peer.voiceGain.gain;
  try {
    const now = peer.voiceGain.context?.currentTime ?? 0;
    param.cancelScheduledValues(now);
    param.setTargetAtTime(value, now, timeConstant);
  } catch {
    param.value = value;
  }
}

/** Starts playing a participant's voice at the volume on its card. */
function attach(player, peer, stream) {
  ensureElement(player, peer);
  peer.rawVoiceStream = stream;
  peer.audio.muted = player.deafened();
  return setVolume(player, peer, peer.voiceVolume ?? 1);
}

/** The card's slider: 0..2, native up to 1, boosted above. */
function setVolume(player, peer, raw) {
  const volume = clamp(raw, 0, 2);
  peer.voiceVolume = volume;
  if (!peer.audio) return undefined;
  if (volume <= 1) return playNative(player, peer, volume);
  if (peer.voiceGain) {
    peer.voiceTargetVolume = volume;
    moveGain(peer, player.deafened() ? 0 : volume, VOLUME_TIME_CONSTANT);
    return undefined;
  }
  return playBoosted(player, peer, volume);
}

function detach(peer) {
  disconnectGraph(peer);
  if (peer.audio) {
    try { peer.audio.pause(); } catch { /* an element that never played */ }
    peer.audio.srcObject = null;
    peer.audio.remove();
    peer.audio = null;
  }
  peer.rawVoiceStream = null;
}

/** Deafen as it reaches playback: native elements muted, boosted gains faded to 0 and back. */
function applyDeafen(player) {
  const off = player.deafened();
  for (const peer of player.peers()) {
    if (peer.voiceGain) moveGain(peer, off ? 0 : Math.max(1, peer.voiceTargetVolume ?? 1), DEAFEN_TIME_CONSTANT);
    else if (peer.audio) peer.audio.muted = off;
  }
}

/** Moves every voice element and the shared context to the chosen output. */
async function applyOutput(player, extraElements = []) {
  const targets = [...player.peers()].flatMap((peer) => [peer.audio, peer.screenVideo]).concat(extraElements);
  if (player.shared && player.shared.state !== 'closed') targets.push(player.shared);
  await Promise.all(targets.filter(Boolean).map((target) => routeTo(player, target)));
}

/**
 * Throws a TypeError naming every missing binding (see `NEEDS`).
 * @param {object} bindings
 * @param {() => Document} bindings.doc
 * @param {() => boolean} bindings.deafened
 * @param {() => string|Promise<string>} bindings.outputDevice the chosen output id, '' for the system default
 * @param {() => Iterable<object>} bindings.peers every peer record, for deafen and output changes
 * @param {typeof AudioContext} [bindings.AudioContext]
 * @param {Pick<Console, 'warn'>} [bindings.logger]
 */
export function createVoicePlayback(bindings) {
  requireBindings('voice playback', bindings, NEEDS);
  const { doc, deafened, outputDevice, peers, AudioContext: Context = globalThis.AudioContext, logger = console } = bindings;
  const player = { doc, deafened, outputDevice, peers, Context, logger, shared: null };
  return {
    attach: (peer, stream) => attach(player, peer, stream),
    detach,
    setVolume: (peer, raw) => setVolume(player, peer, raw),
    applyDeafen: () => applyDeafen(player),
    applyOutput: (extraElements) => applyOutput(player, extraElements),
    applyOutputDevice: (target) => routeTo(player, target),
  };
}
