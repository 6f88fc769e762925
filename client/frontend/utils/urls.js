// Server addresses: the realtime address and the REST base are both derived from the one configured
// server address, so REST and the WebSocket always share an origin.

const NO_ADDRESS = 'Адрес сервера не настроен в config';
const BAD_ADDRESS = 'Адрес сервера в config указан неверно';

/** The realtime address (`…/ws`) for a configured host, host:port or http/https/ws/wss address. */
export function normalizeWsUrl(raw) {
  const text = String(raw ?? '').trim();
  if (!text) throw new Error(NO_ADDRESS);
  // A leading http or https scheme in any spelling ("HTTP:", "https:/", "https://") becomes ws or wss;
  // a host whose name merely starts with "http" keeps its name.
  let address = text.replace(/^http(s?):\/*/i, 'ws$1://').replace(/^(wss?):\/*/i, '$1://');
  if (!/^wss?:\/\//i.test(address)) address = `ws://${address}`;
  let url;
  try {
    url = new URL(address);
  } catch {
    throw new Error(BAD_ADDRESS);
  }
  if (!url.hostname) throw new Error(BAD_ADDRESS);
  url.pathname = '/ws';
  url.search = '';
  url.hash = '';
  return url.toString();
}

/** The REST base (scheme, host and port, no trailing slash) for a realtime address. */
export function apiBaseFromWs(wsUrl) {
  const url = new URL(String(wsUrl));
  const scheme = url.protocol.toLowerCase() === 'wss:' ? 'https:' : 'http:';
  return `${scheme}//${url.host}`;
}

/** The REST base for the configured server address; evaluated anew on every call. */
export function apiBaseFromConfig(config) {
  return apiBaseFromWs(normalizeWsUrl(config?.serverUrl));
}

/** The configured server key, trimmed; empty when absent. */
export function serverKeyFromConfig(config) {
  const key = config?.serverKey;
  return typeof key === 'string' ? key.trim() : '';
}

/** True when the key is usable: "CHANGE_ME" is the packaging placeholder. */
export function isServerKeyConfigured(key) {
  return Boolean(key) && key !== 'CHANGE_ME';
}

/**
 * A loadable address for a server asset (avatar, chat picture). Absolute web and data addresses pass
 * unchanged; a server path is put on the base of the open socket, else of the configured server.
 */
export function serverAssetUrl(path, { socketUrl = '', serverUrl = '' } = {}) {
  const text = typeof path === 'string' ? path : String(path ?? '');
  if (!text) return '';
  if (/^(https?:\/\/|data:)/i.test(text)) return text;
  try {
    const base = socketUrl ? apiBaseFromWs(socketUrl) : apiBaseFromWs(normalizeWsUrl(serverUrl));
    return base + (text.startsWith('/') ? text : `/${text}`);
  } catch {
    return text;
  }
}
