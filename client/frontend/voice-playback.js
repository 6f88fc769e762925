// Playing each participant's voice: the plain form, one hidden media element per peer at the chosen
// volume (capped at 100 %). The loudness feature replaces this object with its boosted graph.

/**
 * Returns { attach(peer, stream), detach(peer), setVolume(peer, value) }. `doc()` gives the document the
 * elements belong to; each element lives inside its peer's card, so removing the card never orphans it.
 */
export function createPlainPlayback(doc) {
  function attach(peer, stream) {
    if (!peer.audio) {
      const audio = doc().createElement('audio');
      audio.autoplay = true;
      audio.hidden = true;
      peer.card.append(audio);
      peer.audio = audio;
    }
    peer.audio.srcObject = stream;
    peer.audio.volume = Math.min(1, peer.voiceTargetVolume ?? 1);
    Promise.resolve(peer.audio.play?.()).catch((error) => console.warn('Murmelo voice playback did not start:', error));
  }

  function detach(peer) {
    if (peer.audio) {
      try { peer.audio.pause(); } catch { /* an element that never played */ }
      peer.audio.srcObject = null;
      peer.audio.remove();
      peer.audio = null;
    }
    for (const node of [peer.voiceSource, peer.voiceGain, peer.voiceLimiter]) {
      try { node?.disconnect(); } catch { /* already apart */ }
    }
    peer.voiceSource = null;
    peer.voiceGain = null;
    peer.voiceLimiter = null;
  }

  function setVolume(peer, value) {
    if (peer.audio) peer.audio.volume = Math.min(1, value);
  }

  return { attach, detach, setVolume };
}
