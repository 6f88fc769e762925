// The ICE server list from `/api/turn`. Asked directly (not through apiRequest): its failures have
// their own texts, and a 401 hands over to the expired-login path instead of a toast.

import { apiBaseFromWs } from '../utils/urls.js';

export const ICE_FETCH_TIMEOUT_MS = 15000;
const MAX_ICE_SERVERS = 16;
const MAX_URLS = 16;
const MAX_FIELD = 512;

/** A failure of the TURN request; `authRequired` asks the caller to end the session. */
export class IceServersFailure extends Error {
  constructor(message, { status = 0, authRequired = false } = {}) {
    super(message);
    this.name = 'IceServersFailure';
    this.status = status;
    this.authRequired = authRequired;
  }
}

function shortText(value) {
  return typeof value === 'string' && value.length <= MAX_FIELD ? value : null;
}

function validUrl(value) {
  const url = shortText(value);
  return url && /^(stun|stuns|turn|turns):/i.test(url) ? url : null;
}

/**
 * The usable entries of a reply's `iceServers`: each with `urls` as a list of stun/turn addresses and,
 * when given, text `username` and `credential`. Anything else is left out rather than handed to the
 * peer connection, which would throw on it and stop voice.
 */
export function normalizeIceServers(list) {
  if (!Array.isArray(list)) return [];
  const out = [];
  for (const entry of list.slice(0, MAX_ICE_SERVERS)) {
    if (!entry || typeof entry !== 'object') continue;
    const raw = Array.isArray(entry.urls) ? entry.urls : [entry.urls];
    const urls = raw.slice(0, MAX_URLS).map(validUrl).filter(Boolean);
    if (!urls.length) continue;
    const server = { urls };
    const username = shortText(entry.username);
    const credential = shortText(entry.credential);
    if (username !== null && entry.username !== undefined) server.username = username;
    if (credential !== null && entry.credential !== undefined) server.credential = credential;
    // A TURN address without credentials cannot be used; keep only its STUN siblings.
    if (urls.some((u) => /^turns?:/i.test(u)) && (server.username === undefined || server.credential === undefined)) {
      server.urls = urls.filter((u) => /^stuns?:/i.test(u));
      if (!server.urls.length) continue;
      delete server.username;
      delete server.credential;
    }
    out.push(server);
  }
  return out;
}

/** The failure for a refused reply, from its status and parsed body (or null). */
export function iceFailureFor(status, body) {
  const detail = body && typeof body.detail === 'string' ? body.detail.trim() : '';
  if (detail) return new IceServersFailure(detail, { status, authRequired: status === 401 });
  if (status === 401) return new IceServersFailure('Нужно войти в аккаунт снова', { status, authRequired: true });
  return new IceServersFailure(`TURN API: HTTP ${status}`, { status });
}

/** One TURN request through `init`; the reply read as `fetchIceServers` describes. */
async function askTurn(fetchFn, url, init) {
  let reply;
  try {
    reply = await fetchFn(url, init);
  } catch {
    // No text of its own: the caller shows its general voice failure.
    throw new IceServersFailure('');
  }
  let body = null;
  try {
    body = await reply.json();
  } catch {
    body = null;
  }
  if (!reply.ok) throw iceFailureFor(reply.status, body);
  return normalizeIceServers(body?.iceServers);
}

/**
 * Asks `/api/turn` on the REST base of the realtime address. Resolves with the list (empty when the
 * server gives none); rejects with an `IceServersFailure`, also when no answer came within `timeoutMs`.
 */
export async function fetchIceServers(wsUrl, key, token, { fetchFn = globalThis.fetch, timeoutMs = ICE_FETCH_TIMEOUT_MS } = {}) {
  const url = `${apiBaseFromWs(wsUrl)}/api/turn`;
  // A controller and a timer, not AbortSignal.timeout: the host's engine lacks it. The limit covers
  // the body too.
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  try {
    return await askTurn(fetchFn, url, {
      method: 'GET',
      headers: { 'X-Server-Key': key, Authorization: `Bearer ${token}` },
      signal: controller.signal,
    });
  } finally {
    clearTimeout(timer);
  }
}

/** The STUN entries of a list, without credentials: what is left when no relay may be used. */
export function stunOnly(list) {
  const out = [];
  for (const entry of Array.isArray(list) ? list : []) {
    const urls = [].concat(entry?.urls ?? []).filter((u) => typeof u === 'string' && /^stuns?:/i.test(u));
    if (urls.length) out.push({ urls });
  }
  return out;
}
