// Shared fixtures for the server integration tests.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import {
  startServer, api, registerUser, openSocket, signIn, uniqueLogin, serverBinaryExists, serverBinary,
} from '../../../tests/support/server.mjs';

export { startServer, api, registerUser, openSocket, signIn, uniqueLogin };

// Tests create many accounts from one address; the server's per-address
// limits are raised for them. Rate-limit tests start a server without this.
export const RELAXED_LIMITS_ARGS = ['--rate-limit-scale', '1000'];

/** Skips a whole file with a clear reason when the binary has not been built. */
export function binaryMissingReason() {
  return serverBinaryExists() ? false : `server binary not built: ${serverBinary()}`;
}

export function startTestServer(options = {}) {
  return startServer({ fastPasswords: true, ...options, extraArgs: [...RELAXED_LIMITS_ARGS, ...(options.extraArgs || [])] });
}

const CYRILLIC = /[А-Яа-яЁё]/;

/** Asserts a refusal: the status, a JSON body and a Russian `detail` (exact when given). */
export function assertRefused(res, status, detail) {
  assert.equal(res.status, status, `expected HTTP ${status}, got ${res.status}: ${res.text}`);
  assert.ok(res.body && typeof res.body === 'object', `reply is not a JSON object: ${res.text}`);
  assert.equal(typeof res.body.detail, 'string', `reply has no detail: ${res.text}`);
  if (detail !== undefined) assert.equal(res.body.detail, detail);
  else assert.match(res.body.detail, CYRILLIC, `detail is not a Russian text: ${res.body.detail}`);
}

export function assertOk(res) {
  assert.ok(res.status >= 200 && res.status < 300, `expected success, got HTTP ${res.status}: ${res.text}`);
  return res.body;
}

/** Makes two registered users friends (request by code, accepted by the addressee). */
export async function makeFriends(server, a, b) {
  const sent = assertOk(await api(server, 'POST', '/api/friends/request', {
    token: a.token, body: { friendCode: b.user.friendCode },
  }));
  if (sent.accepted) return;
  const social = assertOk(await api(server, 'GET', '/api/social', { token: b.token }));
  const incoming = social.friends.incoming.find((r) => r.friendCode === a.user.friendCode);
  assert.ok(incoming, `no incoming request from ${a.login}`);
  assertOk(await api(server, 'POST', `/api/friends/requests/${incoming.requestId}/respond`, {
    token: b.token, body: { accept: true },
  }));
}

/**
 * Asserts that a socket received nothing matching `filter` so far. The ping
 * round trip makes sure every push queued before it has arrived.
 */
export async function assertNoPush(socket, filter, label = 'push') {
  await socket.sync();
  const leaked = socket.collect().filter(filter);
  assert.deepEqual(leaked, [], `unexpected ${label}: ${JSON.stringify(leaked)}`);
}

export const isSocialRefresh = (reason) => (m) => m.type === 'social-refresh' && (!reason || m.reason === reason);

/** Signs in with the admin's temporary password and replaces it; returns {token, user, password}. */
export async function activateAdmin(server, login) {
  const temporary = server.adminPasswords[login];
  const signed = await signIn(server, login, temporary);
  assertOk(signed);
  const password = 'admin password 1';
  const changed = await api(server, 'PATCH', '/api/auth/password', {
    token: signed.body.token, body: { newPassword: password },
  });
  assertOk(changed);
  return { token: signed.body.token, user: changed.body.user ?? signed.body.user, login, password };
}

/** Loads a stored picture the way the page does: a plain GET without the server key or a session. */
export async function loadPicture(server, address, headers = {}) {
  const res = await fetch(server.url + address, { headers, signal: AbortSignal.timeout(10_000) });
  return { status: res.status, headers: res.headers, bytes: Buffer.from(await res.arrayBuffer()) };
}

/** Asserts that a record's picture address serves exactly the picture that was sent as a data address. */
export async function assertServesPicture(server, address, dataAddress) {
  assert.match(address, /^\/uploads\/[0-9a-f]{32}\.(jpg|png|webp)$/);
  const res = await loadPicture(server, address);
  assert.equal(res.status, 200, `${address} is not served`);
  assert.deepEqual(res.bytes, Buffer.from(dataAddress.slice(dataAddress.indexOf(',') + 1), 'base64'));
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * Awaits pushes matching `filter` until `condition()` holds after one of them.
 * Pushes may be coalesced or repeated, so one push is not always the last.
 */
export async function awaitPushUntil(socket, filter, condition, timeoutMs = 5000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const left = deadline - Date.now();
    if (left <= 0) throw new Error('state not reached after the pushes that arrived');
    await socket.next(filter, left);
    if (await condition()) return;
  }
}

/**
 * Holds the database's write lock from another process (the sqlite3 command line tool) for `ms`
 * milliseconds. Resolves `locked` once the lock is taken; `released` when the tool has exited.
 */
export function holdWriteLock(server, ms) {
  const proc = spawn('sqlite3', [
    path.join(server.dataDir, 'murmelo.db'),
    '.timeout 5000', 'BEGIN IMMEDIATE;', '.system echo locked', `.system sleep ${ms / 1000}`, 'COMMIT;',
  ], { stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  proc.stderr.on('data', (chunk) => { stderr += chunk; });
  const released = new Promise((resolve, reject) => {
    proc.once('error', reject);
    proc.once('exit', (code) => (code === 0 ? resolve() : reject(new Error(`sqlite3 exited ${code}: ${stderr}`))));
  });
  const locked = new Promise((resolve, reject) => {
    proc.stdout.on('data', (chunk) => { if (String(chunk).includes('locked')) resolve(); });
    released.then(() => reject(new Error('the lock was never reported')), reject);
  });
  return { locked, released };
}

/** Round trip of one ping on an open socket, in milliseconds. */
export async function pingMs(socket, waitMs = 10000) {
  const started = performance.now();
  await socket.sync(waitMs);
  return performance.now() - started;
}
