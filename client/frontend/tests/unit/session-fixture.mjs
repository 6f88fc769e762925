// A jsdom page with the real index markup, installed as the global document and storage, and the
// shared state, element map and operations reset, for tests of the session and connection modules.
import { loadIndexPage } from './page-fixture.mjs';
import { state, initUi, createInitialState, toast } from '../../core/shared.js';
import { provideOperations, resetOperations } from '../../core/operations.js';
import { onConnection, onServerMessage, resetConnectionListeners } from '../../core/connection-events.js';
import { initSession } from '../../core/session.js';

export const TEST_KEY = 'a'.repeat(48);

export function setupPage({ config = { serverUrl: 'http://127.0.0.1:8600', serverKey: TEST_KEY } } = {}) {
  const win = loadIndexPage();
  globalThis.document = win.document;
  globalThis.localStorage = win.localStorage;
  globalThis.MURMELO_CONFIG = config;
  initUi(win.document);
  for (const key of Object.keys(state)) delete state[key];
  Object.assign(state, createInitialState(config));
  resetOperations();
  resetConnectionListeners();
  initSession();
  clearTimeout(toast.timer);
  return win;
}

/** Provides the named operations as recorders of every call, as [name, ...args]. */
export function recordOperations(names) {
  const calls = [];
  provideOperations(Object.fromEntries(names.map((name) => [name, (...args) => { calls.push([name, ...args]); }])));
  return calls;
}

/**
 * Records into `calls` what the connection announces, as ['connection-lost', detail] or
 * ['connection-ready'], and every frame of the given types, as [type, frame]; returns `calls`.
 */
export function recordConnection(types = [], calls = []) {
  onConnection('connection-lost', (detail) => { calls.push(['connection-lost', detail]); });
  onConnection('connection-ready', () => { calls.push(['connection-ready']); });
  onConnection('signed-out', () => { calls.push(['signed-out']); });
  for (const type of types) onServerMessage(type, (frame) => { calls.push([type, frame]); });
  return calls;
}

/** A fetch stand-in answering from `respond(url, init)`: a Response, or a thrown error. */
export function stubFetch(respond) {
  const requests = [];
  globalThis.fetch = async (url, init = {}) => {
    requests.push({ url, ...init, headers: { ...(init.headers || {}) } });
    return respond(url, init);
  };
  return requests;
}

export function jsonResponse(status, body) {
  return new Response(body === undefined ? null : JSON.stringify(body), {
    status, headers: { 'Content-Type': 'application/json' },
  });
}

/**
 * A WebSocket stand-in, installed as the global `WebSocket` by the tests. Tests drive it: `open()`, `receive(obj)`,
 * `serverClose(code)`. `FakeSocket.all` lists every socket created.
 */
export class FakeSocket {
  static all = [];

  constructor(url) {
    this.url = url;
    this.readyState = 0;
    this.sent = [];
    this.closedWith = null;
    FakeSocket.all.push(this);
  }

  send(data) {
    if (this.readyState !== 1) throw new Error('send on a socket that is not open');
    this.sent.push(JSON.parse(data));
  }

  close(code, reason) {
    if (this.readyState >= 2) return;
    this.closedWith = { code, reason };
    this.readyState = 2;
  }

  open() {
    this.readyState = 1;
    this.onopen?.({});
  }

  receive(message) {
    this.onmessage?.({ data: typeof message === 'string' ? message : JSON.stringify(message) });
  }

  serverClose(code = 1006) {
    this.readyState = 3;
    this.onclose?.({ code, reason: '' });
  }

  static reset() {
    FakeSocket.all = [];
  }

  static get last() {
    return FakeSocket.all[FakeSocket.all.length - 1];
  }
}

/** Lets queued promise callbacks run. */
export function settle() {
  return new Promise((resolve) => setImmediate(resolve));
}
