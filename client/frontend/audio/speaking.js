// Who is speaking: a small spectrum meter per voice stream. A card is marked `speaking` while the
// average of its 128 frequency bins is above 14; the same account is marked in the channel list and
// the people panel.

export const SPEAKING_FFT_SIZE = 256;
export const SPEAKING_THRESHOLD = 14;

/** Whether one frame of byte frequency data counts as speech: its average strictly above the threshold. */
export function isSpeakingFrame(bins) {
  if (!bins?.length) return false;
  let sum = 0;
  for (const value of bins) sum += value;
  return sum / bins.length > SPEAKING_THRESHOLD;
}

/** Marks an account's entries outside the voice view (channel list, people panel). */
export function markSpeakingUser(doc, userId, speaking) {
  const id = String(Number(userId) || 0);
  if (id === '0' || !doc?.querySelectorAll) return;
  for (const node of doc.querySelectorAll(`[data-preview-member="${id}"], [data-mr-avatar-user="${id}"], [data-voice-user-id="${id}"]`)) {
    node.classList.toggle('speaking', speaking);
  }
}

/**
 * Starts the meter for `card` on `stream`. Returns a stop function (one that does nothing when the
 * meter could not start).
 * @param {HTMLElement} card
 * @param {MediaStream} stream
 * @param {object} [env]
 * @param {typeof AudioContext} [env.AudioContext]
 * @param {(fn: FrameRequestCallback) => number} [env.requestFrame]
 * @param {(id: number) => void} [env.cancelFrame]
 */
export function startSpeakingMeter(card, stream, {
  AudioContext: Context = globalThis.AudioContext,
  requestFrame = (fn) => globalThis.requestAnimationFrame(fn),
  cancelFrame = (id) => globalThis.cancelAnimationFrame(id),
} = {}) {
  let context = null;
  try {
    context = new Context();
    const source = context.createMediaStreamSource(stream);
    const analyser = context.createAnalyser();
    analyser.fftSize = SPEAKING_FFT_SIZE;
    source.connect(analyser);
    const bins = new Uint8Array(analyser.frequencyBinCount);
    let speaking = false;
    let frame = 0;
    const set = (value) => {
      if (value === speaking) return;
      speaking = value;
      card.classList.toggle('speaking', value);
      markSpeakingUser(card.ownerDocument, card.getAttribute('data-user-id'), value);
    };
    const tick = () => {
      analyser.getByteFrequencyData(bins);
      set(isSpeakingFrame(bins));
      frame = requestFrame(tick);
    };
    frame = requestFrame(tick);
    return () => {
      cancelFrame(frame);
      set(false);
      context.close?.()?.catch?.(() => {});
    };
  } catch (error) {
    console.warn('Murmelo speaking meter did not start:', error);
    context?.close?.()?.catch?.(() => {});
    return () => {};
  }
}
