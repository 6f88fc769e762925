// Pure pieces of the realtime connection: the reconnect schedule, the ping indicator's look, close
// codes and the message-type table.

export const RECONNECT_DELAYS_MS = Object.freeze([1200, 2200, 3500, 5000, 7500, 10000]);
export const PING_INTERVAL_MS = 5000;

// Server refusals after which the client never reconnects.
export const REFUSAL_CLOSE_CODES = Object.freeze([4001, 4003, 4401, 4403]);
export const SESSION_REFUSED_CLOSE_CODE = 4401;

/** Delay before reconnect attempt number `attempt` (0-based); the last entry repeats for ever. */
export function reconnectDelay(attempt) {
  const index = Math.max(0, Math.floor(Number(attempt) || 0));
  return RECONNECT_DELAYS_MS[Math.min(index, RECONNECT_DELAYS_MS.length - 1)];
}

export const PING_CLASSES = Object.freeze(['good', 'medium', 'bad', 'offline', 'connecting']);

/** The ping indicator's class and title for a round trip in ms (or none) and a mode. */
export function pingIndicatorView(ms, mode) {
  if (mode === 'connecting') return { className: 'connecting', title: 'Сервер: переподключение…' };
  if (ms === null || ms === undefined || typeof ms !== 'number' || !Number.isFinite(ms) || ms < 0) {
    return { className: 'offline', title: 'Сервер: соединение отсутствует' };
  }
  const rounded = Math.round(ms);
  let className = 'bad';
  let quality = 'слабое соединение';
  if (rounded <= 90) {
    className = 'good';
    quality = 'хорошее соединение';
  } else if (rounded <= 180) {
    className = 'medium';
    quality = 'среднее соединение';
  }
  return { className, title: `Пинг: ${rounded} мс · ${quality}` };
}

/** Round trip of a pong: from its echoed `ts`, else from when the last ping was sent; never negative. */
export function pongRoundTrip(message, pingSentAt, now = Date.now()) {
  const ts = Number(message?.ts);
  const sentAt = Number.isFinite(ts) && ts > 0 ? ts : Number(pingSentAt) || now;
  return Math.max(0, now - sentAt);
}

/** A frame's JSON object, or null for anything that is not an object with a text `type`. */
export function parseFrame(data) {
  if (typeof data !== 'string') return null;
  try {
    const message = JSON.parse(data);
    if (message === null || typeof message !== 'object' || Array.isArray(message)) return null;
    return typeof message.type === 'string' ? message : null;
  } catch {
    return null;
  }
}
