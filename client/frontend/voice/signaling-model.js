// Shapes of relayed signalling frames and the candidate queue. Relayed payloads come from other
// clients: anything malformed is dropped here before it reaches a peer connection.

export const SDP_MAX_CHARS = 64 * 1024;
export const CANDIDATE_MAX_CHARS = 2048;
// Candidates kept for a peer whose description has not been applied yet; a flood beyond this is dropped.
export const CANDIDATE_QUEUE_MAX = 256;

/** The session description of an `offer` or `answer` payload, or null when it is not one. */
export function sessionDescriptionOf(payload, expectedType) {
  if (!payload || typeof payload !== 'object') return null;
  if (payload.type !== expectedType) return null;
  if (typeof payload.sdp !== 'string' || !payload.sdp || payload.sdp.length > SDP_MAX_CHARS) return null;
  return { type: payload.type, sdp: payload.sdp };
}

/** The candidate init of an `ice-candidate` payload, or null. An empty candidate text is legal. */
export function candidateOf(payload) {
  if (!payload || typeof payload !== 'object') return null;
  if (typeof payload.candidate !== 'string' || payload.candidate.length > CANDIDATE_MAX_CHARS) return null;
  const init = { candidate: payload.candidate };
  if (typeof payload.sdpMid === 'string' && payload.sdpMid.length <= 64) init.sdpMid = payload.sdpMid;
  else if (payload.sdpMid !== undefined && payload.sdpMid !== null) return null;
  const index = payload.sdpMLineIndex;
  if (Number.isInteger(index) && index >= 0 && index < 1024) init.sdpMLineIndex = index;
  else if (index !== undefined && index !== null) return null;
  if (init.sdpMid === undefined && init.sdpMLineIndex === undefined) return null;
  if (typeof payload.usernameFragment === 'string' && payload.usernameFragment.length <= 256) {
    init.usernameFragment = payload.usernameFragment;
  }
  return init;
}

/** The connection id of a relayed frame's `from` (or of `peerId`) as a map key, or '' when unusable. */
export function connectionKey(value) {
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  if (typeof value === 'string' && value.length > 0 && value.length <= 128) return value;
  return '';
}

/** Queues a candidate; false when the queue is full and the candidate was dropped. */
export function queueCandidate(queue, candidate) {
  if (queue.length >= CANDIDATE_QUEUE_MAX) return false;
  queue.push(candidate);
  return true;
}

/** Whether an answer may be applied: only to a connection that waits for one. */
export function acceptsAnswer(pc) {
  return Boolean(pc) && pc.signalingState === 'have-local-offer';
}

/** Whether a candidate must wait: no connection yet, or no remote description on it yet. */
export function mustQueueCandidate(pc) {
  return !pc || !pc.remoteDescription;
}
