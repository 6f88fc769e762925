// Talks to the host's web pages over the engine's remote-debugging protocol
// (QTWEBENGINE_REMOTE_DEBUGGING on a loopback port): the tests evaluate code
// inside the real page exactly as the page's own scripts would run it.
import WebSocket from 'ws';

export async function listTargets(port) {
  const response = await fetch(`http://127.0.0.1:${port}/json/list`);
  return response.json();
}

// Waits for a page target whose URL passes `match` and connects to it.
export async function connectToPage(port, match, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  while (Date.now() < deadline) {
    try {
      const target = (await listTargets(port)).find((t) => t.type === 'page' && match(t.url));
      if (target) return await PageSession.open(target.webSocketDebuggerUrl);
    } catch (error) {
      lastError = error;
    }
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error(`no page target matched within ${timeoutMs} ms${lastError ? `: ${lastError.message}` : ''}`);
}

export class PageSession {
  static open(url) {
    return new Promise((resolve, reject) => {
      const socket = new WebSocket(url, { perMessageDeflate: false });
      socket.once('open', () => resolve(new PageSession(socket)));
      socket.once('error', reject);
    });
  }

  constructor(socket) {
    this.socket = socket;
    this.nextId = 1;
    this.pending = new Map();
    socket.on('message', (data) => {
      const message = JSON.parse(data.toString());
      const call = this.pending.get(message.id);
      if (!call) return;
      this.pending.delete(message.id);
      if (message.error) call.reject(new Error(message.error.message));
      else call.resolve(message.result);
    });
    socket.on('close', () => {
      for (const call of this.pending.values()) call.reject(new Error('page connection closed'));
      this.pending.clear();
    });
  }

  send(method, params = {}) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.socket.send(JSON.stringify({ id, method, params }));
    });
  }

  // Evaluates `expression` in the page (awaiting a promise) and returns its
  // JSON value. A page-side exception or rejection comes back as
  // { thrown: <value or description> }.
  async evaluate(expression, { userGesture = false } = {}) {
    const result = await this.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true, userGesture });
    if (result.exceptionDetails) {
      const ex = result.exceptionDetails.exception;
      return { thrown: ex && 'value' in ex ? ex.value : ex ? ex.description : result.exceptionDetails.text };
    }
    return result.result.value;
  }

  // Polls `expression` until it yields a truthy value.
  async waitFor(expression, timeoutMs = 10000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const value = await this.evaluate(expression);
      if (value && !value.thrown) return value;
      if (Date.now() > deadline) throw new Error(`timed out waiting for: ${expression}`);
      await new Promise((r) => setTimeout(r, 100));
    }
  }

  close() {
    this.socket.close();
  }
}
