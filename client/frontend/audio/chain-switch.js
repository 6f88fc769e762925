// Rebuilding the voice chain while in a channel (another device, another mode, the device gone): a
// complete new chain is built, its track replaces the sent one on every peer without a new offer, and
// only then is the old chain released. Of overlapping rebuilds only the newest is installed.

import { createMicrophoneSwitcher, replaceVoiceTrackForAllPeers } from './microphone-switch.js';

/**
 * @param {object} bindings
 * @param {object} bindings.state `localStream`, `peers`
 * @param {(overrides?: object) => Promise<{stream: MediaStream, release: () => void}>} bindings.openStream
 * @param {(handle: {stream: MediaStream, release: () => void}) => void} bindings.replaceLocalStream
 * @param {(stream: MediaStream) => void} bindings.afterInstall meters, microphone state
 * @param {typeof MediaStream} [bindings.MediaStream]
 */
export function createVoiceChainSwitch({ state, openStream, replaceLocalStream, afterInstall, MediaStream: Stream }) {
  const handles = new WeakMap();
  let overrides = {};

  async function install(next, previous) {
    const peers = [...state.peers.values()];
    const before = new Map(peers.map((peer) => [peer, peer.voiceSender?.track ?? null]));
    try {
      await replaceVoiceTrackForAllPeers(peers, next.getAudioTracks()[0], previous, Stream);
    } catch (error) {
      // Peers already switched go back to the chain that stays in use.
      for (const [peer, track] of before) {
        if (track && peer.voiceSender && peer.voiceSender.track !== track) {
          await Promise.resolve(peer.voiceSender.replaceTrack(track)).catch(() => {});
        }
      }
      throw error;
    }
    replaceLocalStream(handles.get(next));
    afterInstall(next);
  }

  const switcher = createMicrophoneSwitcher({
    currentStream: () => state.localStream ?? null,
    build: async () => {
      const handle = await openStream(overrides);
      handles.set(handle.stream, handle);
      return handle.stream;
    },
    install,
    release: (stream) => handles.get(stream)?.release(),
  });

  /**
   * Rebuilds the voice chain. Resolves 'idle' outside voice, 'installed', or 'superseded' when a newer
   * change or a teardown overtook it; rejects when the build or the replacement failed (the old chain
   * stays in use then).
   */
  async function rebuild(buildOverrides = {}) {
    if (!state.localStream) return 'idle';
    overrides = buildOverrides;
    return switcher.rebuild();
  }

  return { rebuild };
}
