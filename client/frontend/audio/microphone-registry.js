// Every stream the microphone chain produces is registered with what stands behind it (the stream it
// consumed, the audio context, the gate's timer and node, the neural stage's nodes), so that releasing
// the last stream of a chain takes the whole chain down, the capture device included.

const NEURAL_NODES = ['aiInputSplitter', 'aiInputMono', 'aiSplitter', 'aiMono'];

/**
 * @param {object} [options]
 * @param {(id: unknown) => void} [options.clearInterval]
 * @param {Pick<Console, 'warn'>} [options.logger]
 */
export function createMicrophoneRegistry({ clearInterval = (id) => globalThis.clearInterval(id), logger = console } = {}) {
  const resources = new WeakMap();

  /** Registers `stream` with its resource record; the capture stream names itself as `sourceStream`. */
  function register(stream, record) {
    resources.set(stream, { ...record });
  }

  function upstreamOf(stream) {
    const record = resources.get(stream);
    const next = record?.upstreamStream || record?.sourceStream;
    return next && next !== stream ? next : null;
  }

  // Each step of the release is attempted on its own: one failing part must not keep the device open.
  function attempt(what, fn) {
    try {
      fn();
    } catch (error) {
      logger.warn(`Murmelo microphone release (${what}) failed:`, error);
    }
  }

  function releaseOne(stream) {
    const record = resources.get(stream) || {};
    if (record.gateTimer != null) attempt('gate timer', () => clearInterval(record.gateTimer));
    if (record.processor) attempt('neural processor', () => record.processor.destroy?.());
    if (record.node) {
      attempt('neural node', () => record.node.destroy?.());
      attempt('neural node', () => record.node.disconnect?.());
    }
    for (const name of NEURAL_NODES) if (record[name]) attempt(name, () => record[name].disconnect());
    if (record.gateNode) attempt('gate node', () => record.gateNode.disconnect());
    if (record.context && record.context.state !== 'closed') {
      attempt('audio context', () => {
        const closing = record.context.close();
        closing?.catch?.((error) => logger.warn('Murmelo microphone context close failed:', error));
      });
    }
    attempt('tracks', () => stream.getTracks().forEach((track) => track.stop()));
    resources.delete(stream);
  }

  /** Releases a stream and everything upstream of it, each stream once. */
  function release(stream) {
    const seen = new Set();
    for (let current = stream; current && !seen.has(current); ) {
      seen.add(current);
      const next = upstreamOf(current);
      releaseOne(current);
      current = next;
    }
  }

  /** The first audio track of the capture stream at the start of the chain, or null. */
  function sourceTrack(stream) {
    const seen = new Set();
    let current = stream;
    while (current && !seen.has(current)) {
      seen.add(current);
      const next = upstreamOf(current);
      if (!next) break;
      current = next;
    }
    return current?.getAudioTracks?.()[0] ?? null;
  }

  return { register, release, sourceTrack, has: (stream) => resources.has(stream) };
}
