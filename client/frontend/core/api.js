// The one JSON request function of the page and the failure it raises. Every server call goes
// through `apiRequest`; callers show `failure.message` and end the session on `authRequired`.

import { state, readConfig } from './shared.js';
import { apiBaseFromConfig, isServerKeyConfigured, serverAssetUrl as assetUrlFor, serverKeyFromConfig } from '../utils/urls.js';

// Reads wait at most this long; a stalled server must not leave busy flags set for good.
export const READ_TIMEOUT_MS = 30000;

const TEXT_NOT_CONFIGURED = 'Клиент не настроен: отсутствует SERVER_KEY';
const TEXT_SIGN_IN_NEEDED = 'Нужно войти в аккаунт';
const TEXT_UNREACHABLE = 'Не удалось связаться с сервером';

/**
 * A failed request: `message` is fit to show the user unchanged. `unsent` marks a request the page's own
 * configuration stopped before it left (no server key, no usable address): the server said nothing.
 */
export class RequestFailure extends Error {
  constructor(message, { status, authRequired = false, network = false, unsent = false } = {}) {
    super(message);
    this.name = 'RequestFailure';
    if (status !== undefined) this.status = status;
    this.authRequired = authRequired;
    this.network = network;
    this.unsent = unsent;
  }
}

/** The configured server key, trimmed. */
export function serverKey() {
  return serverKeyFromConfig(readConfig());
}

/** Address of a server asset, on the base of the open socket when there is one. */
export function serverAssetUrl(path) {
  return assetUrlFor(path, { socketUrl: state.ws?.url || '', serverUrl: readConfig().serverUrl });
}

function isObject(value) {
  return value !== null && typeof value === 'object';
}

/** The user-facing text of an error reply's `detail`, or '' when it has none worth showing. */
export function detailText(detail) {
  if (typeof detail === 'string') return detail.trim();
  if (typeof detail === 'number' || typeof detail === 'boolean') return String(detail);
  if (Array.isArray(detail)) {
    return detail.map((item) => (isObject(item) ? detailText(item.msg) : detailText(item))).filter(Boolean).join('; ');
  }
  return '';
}

function parseReply(text) {
  try {
    const parsed = JSON.parse(text);
    return isObject(parsed) ? parsed : {};
  } catch {
    return {};
  }
}

/**
 * One JSON request. Options: `method` (GET), `body` (none), `authenticated` (true), `timeoutMs`
 * (reads default to READ_TIMEOUT_MS; 0 waits for ever). Resolves with the reply object or rejects
 * with a RequestFailure.
 */
export async function apiRequest(path, { method = 'GET', body, authenticated = true, timeoutMs } = {}) {
  const key = serverKey();
  if (!isServerKeyConfigured(key)) throw new RequestFailure(TEXT_NOT_CONFIGURED, { unsent: true });

  const headers = { 'X-Server-Key': key };
  if (authenticated) {
    if (!state.sessionToken) throw new RequestFailure(TEXT_SIGN_IN_NEEDED, { authRequired: true });
    headers.Authorization = `Bearer ${state.sessionToken}`;
  }
  const init = { method, headers };
  if (body !== undefined) {
    headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body);
  }

  let base;
  try {
    base = apiBaseFromConfig(readConfig());
  } catch (error) {
    throw new RequestFailure(error.message, { unsent: true });
  }

  const limit = timeoutMs ?? (method.toUpperCase() === 'GET' ? READ_TIMEOUT_MS : 0);
  const controller = limit > 0 ? new AbortController() : null;
  const timer = controller ? setTimeout(() => controller.abort(), limit) : null;
  if (controller) init.signal = controller.signal;

  let response;
  let text;
  try {
    response = await fetch(base + path, init);
    text = await response.text();
  } catch {
    throw new RequestFailure(TEXT_UNREACHABLE, { network: true });
  } finally {
    if (timer) clearTimeout(timer);
  }

  const reply = parseReply(text);
  if (response.status < 200 || response.status > 299) {
    throw new RequestFailure(detailText(reply.detail) || `HTTP ${response.status}`, {
      status: response.status,
      authRequired: response.status === 401 && authenticated,
    });
  }
  return reply;
}

/** The positional form handed to the community modules: always authenticated. */
export function apiRequestPositional(path, method = 'GET', body = undefined) {
  return apiRequest(path, { method, body });
}
