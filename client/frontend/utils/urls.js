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

// ---- links in chat text

/** An http or https address in normalised form, or '' (a leading "www." means https). */
export function normalizeExternalUrl(raw) {
  let text = typeof raw === 'string' ? raw.trim() : '';
  if (!text) return '';
  if (/^www\./i.test(text)) text = `https://${text}`;
  let url;
  try {
    url = new URL(text);
  } catch {
    return '';
  }
  return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : '';
}

const TRAILING_PUNCTUATION = '.,!?;:';
const BRACKET_PAIRS = [['(', ')'], ['[', ']'], ['{', '}']];

function countOf(text, char) {
  let count = 0;
  for (const c of text) if (c === char) count += 1;
  return count;
}

/**
 * Splits an address as found in text into its core and the trailing characters that belong to the
 * sentence: punctuation first, then closing brackets that have no opening partner in the core.
 */
export function trimChatUrlPunctuation(raw) {
  let core = typeof raw === 'string' ? raw : '';
  let suffix = '';
  while (core && TRAILING_PUNCTUATION.includes(core[core.length - 1])) {
    suffix = core[core.length - 1] + suffix;
    core = core.slice(0, -1);
  }
  for (const [open, close] of BRACKET_PAIRS) {
    while (core.endsWith(close) && countOf(core, close) > countOf(core, open)) {
      suffix = close + suffix;
      core = core.slice(0, -1);
    }
  }
  return { core, suffix };
}

// A run starts with http:// or https:// (any case), or with "www." at the start of the text or after a
// character that is not part of a word (so "awww.site" links nothing), and ends before white space or
// a character that would end an attribute or a tag.
const LINK_RUN = /(?:https?:\/\/|(?<![\p{L}\p{N}_])www\.)[^\s<>"']*/giu;

/** The link runs of a text, left to right: { start, end, text }. */
export function findLinkRuns(text) {
  const source = typeof text === 'string' ? text : '';
  return Array.from(source.matchAll(LINK_RUN), (m) => ({ start: m.index, end: m.index + m[0].length, text: m[0] }));
}
