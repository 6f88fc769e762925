// What the realtime connection announces to the features, so the core never reaches into them:
//   - `connection-lost` ({ reconnecting }) when the socket is gone or abandoned: each feature resets
//     the state it keeps for the connection;
//   - `connection-ready` ({}) when the server's welcome arrived: each feature starts afresh;
//   - `signed-out` ({}) when the account is forgotten: each feature drops what belonged to it;
//   - every pushed frame, to the features that subscribed to its `type`.
// A failing listener is logged and never stops the others. Connection listeners run in two phases:
// every `state` listener first (each feature resets what it keeps), then every `view` listener (each
// feature draws its parts), so no view is drawn from another feature's stale state.

const CONNECTION_EVENTS = Object.freeze(['connection-lost', 'connection-ready', 'signed-out']);

const messageListeners = new Map();
const PHASES = Object.freeze(['state', 'view']);
const connectionListeners = new Map(CONNECTION_EVENTS.map((name) => [name, { state: new Set(), view: new Set() }]));

function requireFunction(listener, what) {
  if (typeof listener !== 'function') throw new TypeError(`Murmelo ${what} listener must be a function`);
}

/** Calls `listener(message)` for every pushed frame of `type`; returns the unsubscribe function. */
export function onServerMessage(type, listener) {
  if (typeof type !== 'string' || !type) throw new TypeError('Murmelo message type must be a non-empty string');
  requireFunction(listener, `"${type}"`);
  if (!messageListeners.has(type)) messageListeners.set(type, new Set());
  const listeners = messageListeners.get(type);
  listeners.add(listener);
  return () => listeners.delete(listener);
}

function phasesOf(event) {
  const phases = connectionListeners.get(event);
  if (!phases) throw new TypeError(`Murmelo connection event "${event}" does not exist`);
  return phases;
}

/**
 * Calls `listener(detail)` on `connection-lost`, `connection-ready` or `signed-out`, in the `state` phase (the
 * default) or the `view` phase; returns the unsubscribe function.
 */
export function onConnection(event, listener, { phase = 'state' } = {}) {
  const phases = phasesOf(event);
  if (!PHASES.includes(phase)) throw new TypeError(`Murmelo connection phase "${phase}" does not exist`);
  requireFunction(listener, `"${event}"`);
  phases[phase].add(listener);
  return () => phases[phase].delete(listener);
}

// Synchronous throws and rejected promises end up in the same log line.
function runListener(listener, argument, what) {
  try {
    return Promise.resolve(listener(argument)).catch((error) => console.warn(`Murmelo ${what} listener failed:`, error));
  } catch (error) {
    console.warn(`Murmelo ${what} listener failed:`, error);
    return Promise.resolve();
  }
}

/** Hands a frame to its type's listeners, one after another; frames nobody asked for are ignored. */
export async function dispatchServerMessage(message) {
  const listeners = messageListeners.get(message?.type);
  if (!listeners) return;
  for (const listener of [...listeners]) await runListener(listener, message, `"${message.type}"`);
}

/**
 * Tells every listener of `event`. Listeners run at once, in subscription order; their promises are
 * not awaited, so a slow reset never holds the connection's own work.
 */
export function announceConnection(event, detail = {}) {
  const phases = phasesOf(event);
  for (const phase of PHASES) {
    for (const listener of [...phases[phase]]) void runListener(listener, detail, event);
  }
}

/** For tests: forget every listener. */
export function resetConnectionListeners() {
  messageListeners.clear();
  for (const phases of connectionListeners.values()) {
    for (const phase of PHASES) phases[phase].clear();
  }
}
