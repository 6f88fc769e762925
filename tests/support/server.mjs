// Starts the real murmelo-server binary on a loopback port with a fresh data
// directory, and offers small REST / WebSocket helpers for tests.
import { spawn, execFile, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, existsSync } from 'node:fs';
import https from 'node:https';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import WebSocket from 'ws';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

export function buildDir() {
  return process.env.MURMELO_BUILD_DIR || path.join(repoRoot, 'build');
}

export function serverBinary() {
  return path.join(buildDir(), 'server', 'murmelo-server');
}

export function serverBinaryExists() {
  return existsSync(serverBinary());
}

let usageText = null;

/** True when the built server's usage text lists the given option. */
export function serverSupports(option) {
  if (usageText === null) {
    try {
      usageText = execFileSync(serverBinary(), ['--help'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], timeout: 5000 });
    } catch (err) {
      usageText = `${err.stdout || ''}${err.stderr || ''}`;
    }
  }
  return usageText.includes(option);
}

const READY_LINE = /^murmelo-server listening on (https?:\/\/(\S+?):(\d+))\s*$/;
const METRICS_LINE = /^murmelo-server metrics on (http:\/\/\S+)\s*$/;
const START_TIMEOUT_MS = 15000;
const STOP_TIMEOUT_MS = 5000;

// Children and directories still alive; cleaned up even when a test throws.
const liveProcs = new Set();
const liveDirs = new Set();
process.on('exit', () => {
  for (const proc of liveProcs) {
    try { proc.kill('SIGKILL'); } catch { /* already gone */ }
  }
  for (const dir of liveDirs) {
    try { rmSync(dir, { recursive: true, force: true }); } catch { /* best effort */ }
  }
});
for (const [signal, code] of [['SIGINT', 130], ['SIGTERM', 143]]) {
  process.once(signal, () => process.exit(code));
}

function spawnServer({ dataDir, listen, allowOrigins, publicUrl, extraArgs, env }) {
  const args = ['serve', '--listen', listen, '--data-dir', dataDir];
  if (publicUrl) args.push('--public-url', publicUrl);
  for (const origin of allowOrigins) args.push('--allow-origin', origin);
  args.push(...extraArgs);
  const proc = spawn(serverBinary(), args, {
    env: { ...process.env, ...env },
    // The test clock is driven through standard input.
    stdio: [extraArgs.includes('--test-clock') ? 'pipe' : 'ignore', 'pipe', 'pipe'],
  });
  liveProcs.add(proc);
  proc.once('exit', () => liveProcs.delete(proc));

  const log = [];
  const remember = (chunk) => {
    log.push(chunk.toString());
    if (log.length > 200) log.shift();
  };
  proc.stderr.on('data', remember);

  const ready = new Promise((resolve, reject) => {
    let buffered = '';
    let metricsUrl = null;
    const timer = setTimeout(() => {
      proc.kill('SIGKILL');
      reject(new Error(`server did not report readiness within ${START_TIMEOUT_MS} ms\n${log.join('')}`));
    }, START_TIMEOUT_MS);
    const onData = (chunk) => {
      remember(chunk);
      buffered += chunk.toString();
      let newline;
      while ((newline = buffered.indexOf('\n')) >= 0) {
        const line = buffered.slice(0, newline);
        buffered = buffered.slice(newline + 1);
        metricsUrl = METRICS_LINE.exec(line)?.[1] ?? metricsUrl;
        const match = READY_LINE.exec(line);
        if (match) {
          clearTimeout(timer);
          proc.off('exit', onExit);
          // Keep draining stdout so the child never blocks on a full pipe.
          resolve({ url: match[1], host: match[2], port: Number(match[3]), metricsUrl });
        }
      }
    };
    const onExit = (code, signal) => {
      clearTimeout(timer);
      reject(new Error(`server exited before it was ready (code ${code}, signal ${signal})\n${log.join('')}`));
    };
    proc.stdout.on('data', onData);
    proc.once('exit', onExit);
    proc.once('error', (err) => { clearTimeout(timer); reject(err); });
  });
  return { proc, ready, log };
}

function stopProc(proc) {
  if (!proc || proc.exitCode !== null || proc.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(() => proc.kill('SIGKILL'), STOP_TIMEOUT_MS);
    proc.once('exit', () => { clearTimeout(timer); resolve(); });
    proc.kill('SIGTERM');
  });
}

function runCli(args, env = {}) {
  return new Promise((resolve, reject) => {
    execFile(serverBinary(), args, { env: { ...process.env, ...env }, timeout: 15000 }, (err, stdout, stderr) => {
      if (err) reject(new Error(`murmelo-server ${args[0]} failed: ${err.message}\n${stderr}`));
      else resolve({ stdout, stderr });
    });
  });
}

// The temporary password is the last word the command prints.
function lastWord(text) {
  const words = text.trim().split(/\s+/);
  return words[words.length - 1] || '';
}

/**
 * Starts a server with a fresh data dir on 127.0.0.1, port 0.
 * Options: allowOrigins (list), extraArgs (list), env (object), publicUrl,
 * admins (list of {login, nickname}) created before the first start,
 * fastPasswords: cheap password hashing when the server offers it (tests only),
 * tlsCa: the PEM certificate that signed the server's TLS certificate, trusted by api() and openSocket().
 */
export async function startServer({
  allowOrigins = [], extraArgs = [], env = {}, publicUrl, admins = [], fastPasswords = false, tlsCa,
} = {}) {
  if (fastPasswords && serverSupports('--password-cost')) extraArgs = ['--password-cost', 'minimal', ...extraArgs];
  const dataDir = mkdtempSync(path.join(tmpdir(), 'murmelo-server-'));
  liveDirs.add(dataDir);

  const server = {
    url: '', wsUrl: '', key: '', dataDir, proc: null, port: 0, log: [], metricsUrl: null, tlsCa,
    adminPasswords: {},
    async createAdmin(login, nickname) {
      const args = ['create-admin', '--data-dir', dataDir, '--login', login];
      if (nickname !== undefined) args.push('--nickname', nickname);
      const { stdout } = await runCli(args, env);
      const password = lastWord(stdout);
      if (!password) throw new Error(`create-admin printed no password: ${stdout}`);
      server.adminPasswords[login] = password;
      return password;
    },
    async stop({ keepData = false } = {}) {
      await stopProc(server.proc);
      if (!keepData) {
        rmSync(dataDir, { recursive: true, force: true });
        liveDirs.delete(dataDir);
      }
    },
    // Moves the server's wall clock ahead (started with '--test-clock'); resolves once it has moved.
    advanceClock(ms) {
      const proc = server.proc;
      if (!proc?.stdin) throw new Error("advanceClock needs a server started with '--test-clock'");
      const ack = `clock advanced ${ms}`;
      return new Promise((resolve, reject) => {
        let buffered = '';
        const timer = setTimeout(() => { proc.stdout.off('data', onData); reject(new Error(`no "${ack}" from the server`)); }, 5000);
        const onData = (chunk) => {
          buffered += chunk.toString();
          if (!buffered.split('\n').includes(ack)) return;
          clearTimeout(timer);
          proc.stdout.off('data', onData);
          resolve();
        };
        proc.stdout.on('data', onData);
        proc.stdin.write(`advance ${ms}\n`);
      });
    },
    // Restarts on the same port and data dir, so addresses held by clients stay valid.
    async restart() {
      await stopProc(server.proc);
      await launch(`127.0.0.1:${server.port}`);
    },
  };

  async function launch(listen) {
    const started = spawnServer({ dataDir, listen, allowOrigins, publicUrl, extraArgs, env });
    server.proc = started.proc;
    server.log = started.log;
    const { url, port, metricsUrl } = await started.ready;
    server.metricsUrl = metricsUrl;
    server.url = url;
    server.port = port;
    server.wsUrl = `${url.replace(/^http/, 'ws')}/ws`;
    server.key = readFileSync(path.join(dataDir, 'server.key'), 'utf8').trim();
  }

  try {
    for (const admin of admins) await server.createAdmin(admin.login, admin.nickname);
    await launch('127.0.0.1:0');
  } catch (err) {
    await server.stop();
    throw err;
  }
  return server;
}

/**
 * One REST call. `key` defaults to the server's key (pass null to omit it);
 * `body` is sent as JSON unless `rawBody` (string or Buffer) is given.
 * Resolves with {status, body (parsed JSON or null), text, headers}.
 */
export async function api(server, method, urlPath, {
  token, body, rawBody, key = server.key, headers = {}, contentType, timeoutMs = 10000,
} = {}) {
  const sent = { ...headers };
  if (key !== null && key !== undefined) sent['X-Server-Key'] = key;
  if (token) sent.Authorization = `Bearer ${token}`;
  let payload;
  if (rawBody !== undefined) {
    payload = rawBody;
    sent['Content-Type'] = contentType || 'application/json';
  } else if (body !== undefined) {
    payload = JSON.stringify(body);
    sent['Content-Type'] = contentType || 'application/json';
  }
  let res;
  try {
    const request = server.tlsCa ? fetchTrusting(server.tlsCa) : fetch;
    res = await request(server.url + urlPath, {
      method, headers: sent, body: payload, signal: AbortSignal.timeout(timeoutMs),
    });
  } catch (err) {
    throw new Error(`${method} ${urlPath} failed: ${err.cause?.code || err.message}${serverState(server)}`);
  }
  const text = await res.text();
  let parsed = null;
  try { parsed = text ? JSON.parse(text) : {}; } catch { parsed = null; }
  return { status: res.status, body: parsed, text, headers: res.headers };
}

// fetch() cannot be given a CA of its own; this speaks the same subset over node:https.
function fetchTrusting(ca) {
  return (url, { method, headers, body, signal }) => new Promise((resolve, reject) => {
    const req = https.request(url, { method, headers, ca, signal }, (res) => {
      const chunks = [];
      res.on('data', (chunk) => chunks.push(chunk));
      res.on('end', () => {
        const replyHeaders = new Headers();
        for (const [name, value] of Object.entries(res.headers)) {
          for (const one of [].concat(value)) replyHeaders.append(name, one);
        }
        const text = Buffer.concat(chunks).toString('utf8');
        resolve({ status: res.statusCode, headers: replyHeaders, text: async () => text });
      });
      res.on('error', reject);
    });
    req.on('error', reject);
    req.end(body);
  });
}

let userCounter = 0;

/** Unique login for this process, valid under the registration rules. */
export function uniqueLogin(prefix = 'user') {
  userCounter += 1;
  return `${prefix}${process.pid % 10000}_${userCounter}`;
}

/**
 * Registers an account and returns {token, user, login, password, nickname}.
 * Missing fields are generated. Throws with the server's detail on refusal.
 */
export async function registerUser(server, { login, nickname, password, timeoutMs } = {}) {
  login = login ?? uniqueLogin();
  nickname = nickname ?? `Ник ${login}`;
  password = password ?? 'correct horse 1';
  const res = await api(server, 'POST', '/api/auth/register', { body: { login, password, nickname }, timeoutMs });
  if (res.status < 200 || res.status >= 300 || !res.body?.token) {
    throw new Error(`registration of ${login} failed: HTTP ${res.status} ${res.text}`);
  }
  return { token: res.body.token, user: res.body.user, login, password, nickname };
}

/** Makes two registered users friends: each sends the other a request by friend code. */
export async function befriend(server, a, b) {
  for (const [from, to] of [[a, b], [b, a]]) {
    const res = await api(server, 'POST', '/api/friends/request', { token: from.token, body: { friendCode: to.user.friendCode } });
    if (res.status >= 300) throw new Error(`friend request failed: HTTP ${res.status} ${res.text}`);
  }
}

/** Signs in; returns the api() result. */
export function signIn(server, login, password) {
  return api(server, 'POST', '/api/auth/login', { body: { login, password } });
}

/**
 * Opens /ws and sends `auth` with the given token. By default waits for
 * `welcome` (available as socket.welcome). Options: key (defaults to the
 * server's), auth: false to send nothing, welcome: false to not wait,
 * keepAlive: false to stay silent (the server closes idle sockets).
 * The returned object buffers every frame:
 *   next(typeOrPredicate, timeoutMs) -> the first unconsumed matching message
 *   collect() -> unconsumed messages so far (and forgets them)
 *   closed -> Promise<{code, reason}>; nextClose(timeoutMs) bounds it
 *   sync() -> ping/pong round trip: earlier pushes for this socket have arrived
 *   send(obj | string), close()
 */
export async function openSocket(server, token, {
  key = server.key, auth = true, welcome = true, timeoutMs = 5000, keepAlive = true,
} = {}) {
  const ws = new WebSocket(server.wsUrl, server.tlsCa ? { ca: server.tlsCa } : {});
  let keepAliveTimer = null;
  const pending = [];
  const waiters = [];
  const all = [];
  let closeInfo = null;
  let resolveClosed;
  const closed = new Promise((resolve) => { resolveClosed = resolve; });

  const matches = (msg, want) => (typeof want === 'function' ? want(msg) : msg.type === want);

  ws.on('message', (data, isBinary) => {
    let msg;
    try { msg = JSON.parse(isBinary ? data.toString() : data.toString('utf8')); } catch { msg = { type: '<invalid json>', raw: data.toString() }; }
    if (msg?.type === 'pong' && msg.ts === KEEPALIVE_TS) return;
    all.push(msg);
    const waiter = waiters.find((w) => matches(msg, w.want));
    if (waiter) {
      waiters.splice(waiters.indexOf(waiter), 1);
      clearTimeout(waiter.timer);
      waiter.resolve(msg);
    } else {
      pending.push(msg);
    }
  });
  ws.on('close', (code, reason) => {
    clearInterval(keepAliveTimer);
    closeInfo = { code, reason: reason.toString() };
    resolveClosed(closeInfo);
    for (const waiter of waiters.splice(0)) {
      clearTimeout(waiter.timer);
      waiter.reject(new Error(`socket closed (${code} ${closeInfo.reason}) while waiting for ${describe(waiter.want)}; got ${JSON.stringify(all.map((m) => m.type))}`));
    }
  });
  ws.on('error', () => { /* the close event reports it */ });

  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('WebSocket did not open in time')), timeoutMs);
    ws.once('open', () => { clearTimeout(timer); resolve(); });
    ws.once('close', (code) => { clearTimeout(timer); reject(new Error(`WebSocket closed before opening (${code})${serverState(server)}`)); });
  });

  let pingCounter = 0;
  const socket = {
    ws,
    all,
    closed,
    welcome: null,
    get closeInfo() { return closeInfo; },
    send(obj) { ws.send(typeof obj === 'string' ? obj : JSON.stringify(obj)); },
    next(want, waitMs = 5000) {
      const index = pending.findIndex((m) => matches(m, want));
      if (index >= 0) return Promise.resolve(pending.splice(index, 1)[0]);
      if (closeInfo) return Promise.reject(new Error(`socket already closed (${closeInfo.code}) before ${describe(want)}`));
      return new Promise((resolve, reject) => {
        const waiter = { want, resolve, reject };
        waiter.timer = setTimeout(() => {
          waiters.splice(waiters.indexOf(waiter), 1);
          reject(new Error(`no ${describe(want)} within ${waitMs} ms; got ${JSON.stringify(all.map((m) => m.type))}`));
        }, waitMs);
        waiters.push(waiter);
      });
    },
    collect() { return pending.splice(0); },
    async nextClose(waitMs = 5000) {
      let timer;
      const timeout = new Promise((_, reject) => {
        timer = setTimeout(() => reject(new Error(`socket not closed within ${waitMs} ms`)), waitMs);
      });
      try { return await Promise.race([closed, timeout]); } finally { clearTimeout(timer); }
    },
    async sync(waitMs = 5000) {
      pingCounter += 1;
      const ts = 1_700_000_000_000 + pingCounter;
      socket.send({ type: 'ping', ts });
      await socket.next((m) => m.type === 'pong' && m.ts === ts, waitMs);
    },
    close() {
      if (ws.readyState === WebSocket.OPEN || ws.readyState === WebSocket.CONNECTING) ws.close(1000, 'user disconnect');
      return closed;
    },
  };

  if (auth) {
    socket.send({ type: 'auth', serverKey: key, sessionToken: token, room: 'main' });
    if (welcome) socket.welcome = await socket.next('welcome', timeoutMs);
    // The server closes silent sockets; ping like the real client does.
    if (keepAlive) {
      keepAliveTimer = setInterval(() => {
        if (ws.readyState === WebSocket.OPEN) ws.send(JSON.stringify({ type: 'ping', ts: KEEPALIVE_TS }));
      }, KEEPALIVE_MS);
      keepAliveTimer.unref();
    }
  }
  return socket;
}

const KEEPALIVE_TS = 42;
const KEEPALIVE_MS = 8000;

/** Explains a failed request or socket when the server process has died. */
export function serverState(server) {
  const proc = server.proc;
  if (!proc || (proc.exitCode === null && proc.signalCode === null)) return '';
  return `; the server process ended (code ${proc.exitCode}, signal ${proc.signalCode}); its last output:\n${server.log.join('').slice(-2000)}`;
}

function describe(want) {
  return typeof want === 'function' ? 'matching message' : `"${want}"`;
}
