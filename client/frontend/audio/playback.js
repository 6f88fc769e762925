// Playing each participant's voice. Up to 100 % the peer's own media element plays it (native
// playback); louder settings go through one shared audio context with a gain and a limiter (boosted
// playback), while the element keeps the remote stream flowing at volume 0. Deafen and the output
// device reach both forms.

const LIMITER = Object.freeze({ threshold: -4, knee: 10, ratio: 10, attack: 0.003, release: 0.14 });
const VOLUME_TIME_CONSTANT = 0.012;
const DEAFEN_TIME_CONSTANT = 0.01;

const clamp = (value, low, high) => Math.min(high, Math.max(low, Number(value) || 0));

/**
 * @param {object} bindings
 * @param {() => Document} bindings.doc
 * @param {() => boolean} [bindings.deafened]
 * @param {() => string|Promise<string>} [bindings.outputDevice] the chosen output id, '' for the system default
 * @param {() => Iterable<object>} [bindings.peers] every peer record, for deafen and output changes
 * @param {typeof AudioContext} [bindings.AudioContext]
 * @param {Pick<Console, 'warn'>} [bindings.logger]
 */
export function createVoicePlayback({
  doc, deafened = () => false, outputDevice = () => '', peers = () => [],
  AudioContext: Context = globalThis.AudioContext, logger = console,
}) {
  let shared = null;

  function sharedContext() {
    if (typeof Context !== 'function') throw new Error('Web Audio API недоступен');
    if (!shared || shared.state === 'closed') shared = new Context({ sampleRate: 48000, latencyHint: 'interactive' });
    return shared;
  }

  async function routeTo(target) {
    if (typeof target?.setSinkId !== 'function') return;
    try {
      const device = await outputDevice();
      if (!device) return;
      await target.setSinkId(device);
    } catch (error) {
      logger.warn('Murmelo output device could not be applied:', error);
    }
  }

  async function prepareContext() {
    const context = sharedContext();
    if (context.state === 'suspended') await context.resume();
    if (context.state !== 'running') throw new Error(`AudioContext is ${context.state}`);
    await routeTo(context);
    return context;
  }

  function ensureElement(peer) {
    if (peer.audio) return;
    const audio = doc().createElement('audio');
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

  function playNative(peer, volume) {
    if (!peer.audio || !peer.rawVoiceStream) return;
    disconnectGraph(peer);
    peer.audio.volume = clamp(volume, 0, 1);
    peer.audio.muted = deafened();
    void routeTo(peer.audio);
    startElement(peer);
  }

  async function playBoosted(peer, volume) {
    if (!peer.audio || !peer.rawVoiceStream) return;
    try {
      const context = await prepareContext();
      disconnectGraph(peer);
      const source = context.createMediaStreamSource(peer.rawVoiceStream);
      const gain = context.createGain();
      const limiter = context.createDynamicsCompressor();
      for (const [name, value] of Object.entries(LIMITER)) limiter[name].value = value;
      const target = clamp(volume, 1, 2);
      gain.gain.value = deafened() ? 0 : target;
      source.connect(gain);
      gain.connect(limiter);
      limiter.connect(context.destination);
      Object.assign(peer, { voiceSource: source, voiceGain: gain, voiceLimiter: limiter, voiceTargetVolume: target });
      // The element keeps the remote stream flowing; the sound comes out of the context only.
      peer.audio.muted = false;
      peer.audio.volume = 0;
      startElement(peer);
    } catch (error) {
      logger.warn('Murmelo boosted playback failed, playing at normal loudness:', error);
      playNative(peer, 1);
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
  function attach(peer, stream) {
    ensureElement(peer);
    peer.rawVoiceStream = stream;
    peer.audio.muted = deafened();
    return setVolume(peer, peer.voiceVolume ?? 1);
  }

  /** The card's slider: 0..2, native up to 1, boosted above. */
  function setVolume(peer, raw) {
    const volume = clamp(raw, 0, 2);
    peer.voiceVolume = volume;
    if (!peer.audio) return undefined;
    if (volume <= 1) return playNative(peer, volume);
    if (peer.voiceGain) {
      peer.voiceTargetVolume = volume;
      moveGain(peer, deafened() ? 0 : volume, VOLUME_TIME_CONSTANT);
      return undefined;
    }
    return playBoosted(peer, volume);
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
  function applyDeafen() {
    const off = deafened();
    for (const peer of peers()) {
      if (peer.voiceGain) moveGain(peer, off ? 0 : Math.max(1, peer.voiceTargetVolume ?? 1), DEAFEN_TIME_CONSTANT);
      else if (peer.audio) peer.audio.muted = off;
    }
  }

  /** Moves every voice element and the shared context to the chosen output. */
  async function applyOutput(extraElements = []) {
    const targets = [...peers()].flatMap((peer) => [peer.audio, peer.screenVideo]).concat(extraElements);
    if (shared && shared.state !== 'closed') targets.push(shared);
    await Promise.all(targets.filter(Boolean).map(routeTo));
  }

  return { attach, detach, setVolume, applyDeafen, applyOutput, applyOutputDevice: routeTo };
}
