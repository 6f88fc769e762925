// Replacing the microphone chain while in voice: the new track goes to every peer without a new
// offer, and of several overlapping rebuilds only the newest one is installed.

/**
 * Puts `newTrack` on every peer connection: through the remembered voice sender, or the sender that
 * carries the previous stream's track, or else added in a stream of its own.
 * @param {Iterable<object>} peers peer records with `pc` and `voiceSender`
 * @param {MediaStreamTrack} newTrack
 * @param {MediaStream|null} previousStream
 * @param {typeof MediaStream} [Stream]
 */
export async function replaceVoiceTrackForAllPeers(peers, newTrack, previousStream, Stream = globalThis.MediaStream) {
  if (!newTrack) throw new Error('Новый микрофонный трек не создан');
  const previousId = previousStream?.getAudioTracks?.()[0]?.id;
  for (const peer of peers) {
    if (!peer?.pc) continue;
    if (!peer.voiceSender && previousId) {
      peer.voiceSender = peer.pc.getSenders().find((sender) => sender.track?.id === previousId) ?? null;
    }
    if (peer.voiceSender) {
      await peer.voiceSender.replaceTrack(newTrack);
    } else {
      // A connection made before the microphone existed.
      peer.voiceSender = peer.pc.addTrack(newTrack, new Stream([newTrack]));
    }
  }
}

/**
 * Runs chain rebuilds so that only the newest is installed, and only while the stream it replaces is
 * still the voice stream. Every other finished chain is released at once, without a report.
 * @param {object} bindings
 * @param {() => MediaStream|null} bindings.currentStream the voice stream now in use
 * @param {() => Promise<MediaStream>} bindings.build
 * @param {(next: MediaStream, previous: MediaStream) => Promise<void>} bindings.install puts it in use
 * @param {(stream: MediaStream) => void} bindings.release
 */
export function createMicrophoneSwitcher({ currentStream, build, install, release }) {
  let newest = 0;
  let lastInstalled = null;
  // Installs run one after another; each checks again when its turn comes.
  let installing = Promise.resolve();

  async function installIfNewest(ticket, started, next) {
    const now = currentStream();
    // An older rebuild of ours may have been installed meanwhile; this newer one replaces it.
    const stillOurs = now !== null && (now === started || now === lastInstalled);
    if (ticket !== newest || started === null || !stillOurs) {
      release(next);
      return 'superseded';
    }
    try {
      await install(next, now);
    } catch (error) {
      release(next);
      throw error;
    }
    lastInstalled = next;
    return 'installed';
  }

  /** Resolves 'installed', or 'superseded' when a newer change or a teardown overtook this one. */
  async function rebuild() {
    const ticket = ++newest;
    const started = currentStream();
    let next;
    try {
      next = await build();
    } catch (error) {
      if (ticket !== newest) return 'superseded';
      throw error;
    }
    const outcome = installing.then(() => installIfNewest(ticket, started, next));
    installing = outcome.catch(() => {});
    return outcome;
  }

  return { rebuild };
}
