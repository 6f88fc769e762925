// Runs inside the same function scope as qwebchannel.js, at document
// creation, in the main page only. Defines the frozen `window.murmeloHost`
// and lets the page fetch() its own murmelo: assets.
'use strict';

const CHANNEL_KEY = '__murmeloChannel';
const pendingCalls = new Map();
const channelHandlers = new Map();
const shortcutHandlers = new Map();
let nextCallId = 1;
let nextChannelId = 1;
let collectingChannels = null;

const bridgeReady = new Promise((resolve, reject) => {
  const transport = window.qt && window.qt.webChannelTransport;
  if (!transport) {
    reject('Мост Murmelo недоступен');
    return;
  }
  new QWebChannel(transport, (webChannel) => {
    const bridge = webChannel.objects.murmeloBridge;
    bridge.reply.connect(settleCall);
    bridge.channelEvent.connect(deliverChannelEvent);
    bridge.shortcutEvent.connect(deliverShortcutEvent);
    resolve(bridge);
  });
});
bridgeReady.catch(() => {});

function settleCall(callId, ok, payload) {
  const call = pendingCalls.get(callId);
  if (!call) return;
  pendingCalls.delete(callId);
  for (const id of call.channelIds) releaseChannel(id);
  if (!ok) {
    call.reject(payload);
    return;
  }
  try {
    call.resolve(JSON.parse(payload));
  } catch (error) {
    call.reject('Некорректный ответ хоста');
  }
}

function deliverChannelEvent(channelId, json) {
  const entry = channelHandlers.get(channelId);
  if (!entry) return;
  let message;
  try {
    message = JSON.parse(json);
  } catch (error) {
    return;
  }
  try {
    entry.handler(message);
  } catch (error) {
    console.error('murmeloHost channel handler failed', error);
  }
}

function deliverShortcutEvent(shortcut, state) {
  const handler = shortcutHandlers.get(shortcut);
  if (!handler) return;
  try {
    handler(Object.freeze({ shortcut, state }));
  } catch (error) {
    console.error('murmeloHost shortcut handler failed', error);
  }
}

// Global shortcuts: the handler hears { shortcut, state } with state "Pressed" or "Released".
// It is in place before the host answers, so that no early event is lost.
function registerShortcut(shortcut, handler) {
  if (typeof handler !== 'function') return Promise.reject('Нужен обработчик сочетания клавиш');
  const text = String(shortcut);
  shortcutHandlers.set(text, handler);
  return invoke('register_global_shortcut', { shortcut: text }).catch((reason) => {
    if (shortcutHandlers.get(text) === handler) shortcutHandlers.delete(text);
    throw reason;
  });
}

function unregisterShortcut(shortcut) {
  const text = String(shortcut);
  shortcutHandlers.delete(text);
  return invoke('unregister_global_shortcut', { shortcut: text });
}

function isShortcutRegistered(shortcut) {
  return invoke('is_global_shortcut_registered', { shortcut: String(shortcut) });
}

const globalShortcut = Object.freeze({
  register: registerShortcut,
  unregister: unregisterShortcut,
  isRegistered: isShortcutRegistered,
});

function retainChannel(id) {
  const entry = channelHandlers.get(id);
  if (entry) entry.users += 1;
}

function releaseChannel(id) {
  const entry = channelHandlers.get(id);
  if (entry && --entry.users <= 0) channelHandlers.delete(id);
}

class Channel {
  #id;
  constructor(onMessage) {
    if (typeof onMessage !== 'function') throw new TypeError('Channel needs a message handler');
    this.#id = 'c' + nextChannelId++;
    this.onmessage = onMessage;
  }
  toJSON() {
    // Registered lazily: a channel lives while a call that carries it is open.
    if (!channelHandlers.has(this.#id)) {
      channelHandlers.set(this.#id, { handler: (m) => this.onmessage(m), users: 0 });
    }
    if (collectingChannels) collectingChannels.push(this.#id);
    return { [CHANNEL_KEY]: this.#id };
  }
}
Object.freeze(Channel.prototype);
Object.freeze(Channel);

function invoke(command, args) {
  let argsJson;
  collectingChannels = [];
  const channelIds = collectingChannels;
  try {
    argsJson = JSON.stringify(args === undefined ? {} : args);
  } catch (error) {
    return Promise.reject('Аргументы команды нельзя передать хосту');
  } finally {
    collectingChannels = null;
  }
  channelIds.forEach(retainChannel);
  const callId = String(nextCallId++);
  return new Promise((resolve, reject) => {
    pendingCalls.set(callId, { resolve, reject, channelIds });
    bridgeReady.then(
      (bridge) => bridge.invoke(callId, String(command), argsJson),
      (reason) => settleCall(callId, false, String(reason)),
    );
  });
}

function appVersion() {
  return bridgeReady.then((bridge) => String(bridge.appVersion));
}

// Custom-scheme fetch() fails in this engine; XHR works, so own-origin
// requests are served through it and answered as a regular Response.
const realFetch = window.fetch.bind(window);

function ownSchemeUrl(input) {
  try {
    const raw = input instanceof Request ? input.url : String(input);
    const url = new URL(raw, document.baseURI);
    return url.protocol === 'murmelo:' ? url : null;
  } catch (error) {
    return null;
  }
}

function fetchThroughXhr(url, input, init) {
  const method = (init && init.method) || (input instanceof Request ? input.method : 'GET');
  const signal = (init && init.signal) || (input instanceof Request ? input.signal : undefined);
  return new Promise((resolve, reject) => {
    if (signal && signal.aborted) {
      reject(new DOMException('The operation was aborted.', 'AbortError'));
      return;
    }
    const xhr = new XMLHttpRequest();
    xhr.open(method, url.href, true);
    xhr.responseType = 'arraybuffer';
    const headers = new Headers((init && init.headers) || (input instanceof Request ? input.headers : undefined));
    headers.forEach((value, name) => xhr.setRequestHeader(name, value));
    const onAbort = () => xhr.abort();
    if (signal) signal.addEventListener('abort', onAbort, { once: true });
    const done = () => signal && signal.removeEventListener('abort', onAbort);
    xhr.onload = () => {
      done();
      const status = xhr.status >= 200 && xhr.status <= 599 ? xhr.status : 200;
      const contentType = xhr.getResponseHeader('Content-Type');
      const response = new Response(status === 204 ? null : xhr.response, {
        status,
        headers: contentType ? { 'Content-Type': contentType } : {},
      });
      Object.defineProperty(response, 'url', { value: url.href });
      resolve(response);
    };
    xhr.onerror = () => {
      done();
      reject(new TypeError('Failed to fetch'));
    };
    xhr.onabort = () => {
      done();
      reject(new DOMException('The operation was aborted.', 'AbortError'));
    };
    xhr.send(init && init.body !== undefined ? init.body : null);
  });
}

function murmeloFetch(input, init) {
  const url = ownSchemeUrl(input);
  return url ? fetchThroughXhr(url, input, init) : realFetch(input, init);
}

window.fetch = murmeloFetch;

Object.defineProperty(window, 'murmeloHost', {
  value: Object.freeze({ invoke, appVersion, Channel, globalShortcut }),
  writable: false,
  configurable: false,
  enumerable: true,
});
