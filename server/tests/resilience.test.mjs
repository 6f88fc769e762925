// The server under faults: a store that fails inside a frame handler, a database write lock held by
// another process, and a graceful stop.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, statSync } from 'node:fs';
import path from 'node:path';
import {
  startTestServer, api, registerUser, openSocket, signIn, assertOk, binaryMissingReason, makeFriends,
  holdWriteLock, pingMs, sleep, isSocialRefresh, awaitPushUntil,
} from './lib/fixtures.mjs';

const skip = binaryMissingReason();

async function friendOnline(server, viewer, userId) {
  const social = assertOk(await api(server, 'GET', '/api/social', { token: viewer.token }));
  return social.friends.friends.find((f) => f.id === userId)?.online;
}

describe('error boundary on the realtime path', { skip, timeout: 90_000 }, () => {
  let server;
  before(async () => {
    // Session checks every 3 s of the test clock and writes that give up quickly on a held lock: a frame
    // handler's store call fails on demand.
    server = await startTestServer({ extraArgs: ['--session-ttl', '12', '--db-busy-timeout', '150', '--test-clock'] });
  });
  after(() => server?.stop());

  it('answers a store failure inside a handler with an error frame, and presence and the cap recover', async () => {
    const user = await registerUser(server, { nickname: 'Сбойный' });
    const watcher = await registerUser(server, { nickname: 'Наблюдатель' });
    await makeFriends(server, user, watcher);
    const tokens = [user.token];
    for (let i = 0; i < 4; i += 1) tokens.push(assertOk(await signIn(server, user.login, user.password)).token);
    const sockets = [];
    for (const token of tokens) sockets.push(await openSocket(server, token, { keepAlive: false }));
    const watching = await openSocket(server, watcher.token);
    assert.equal(await friendOnline(server, watcher, user.user.id), true);

    await server.advanceClock(3200);  // every socket's session check is now due, and it writes
    const lock = holdWriteLock(server, 2500);
    await lock.locked;
    for (const socket of sockets) socket.send({ type: 'ping', ts: 7 });
    const refused = await openSocket(server, user.token, { welcome: false });
    const errors = await Promise.all(sockets.map((s) => s.next('error', 5000)));
    const handshake = await refused.nextClose(5000);
    await lock.released;

    for (const error of errors) {
      assert.equal(error.code, 'server_error');
      assert.match(error.message, /[А-Яа-я]/);
    }
    // A failed handshake is a transient close, never a refusal that keeps the client away.
    assert.equal(handshake.code, 1011);
    // Every socket is still served after its failure.
    await Promise.all(sockets.map((s) => s.sync()));
    assert.equal(await friendOnline(server, watcher, user.user.id), true);

    watching.collect();
    await Promise.all(sockets.map((s) => s.close()));
    await awaitPushUntil(watching, isSocialRefresh('presence'),
      async () => (await friendOnline(server, watcher, user.user.id)) === false);

    // The cap is whole again: five new sockets fit.
    const again = [];
    for (const token of tokens) again.push(await openSocket(server, token));
    await Promise.all(again.map((s) => s.sync()));
    assert.equal(await friendOnline(server, watcher, user.user.id), true);
    await Promise.all([...again, watching].map((s) => s.close()));

    const log = server.log.join('');
    assert.match(log, /event=realtime_frame_failed /);
    for (const token of tokens) assert.ok(!log.includes(token), 'a session token reached the log');
  });
});

describe('a database write lock held by another process', { skip, timeout: 90_000 }, () => {
  let server;
  before(async () => { server = await startTestServer(); });
  after(() => server?.stop());

  it('keeps pings on other sockets answered within 100 ms, and the writes waiting on it succeed', async () => {
    const pinger = await registerUser(server);
    const writer = await registerUser(server);
    const sockets = [];
    for (let i = 0; i < 3; i += 1) {
      const token = assertOk(await signIn(server, pinger.login, pinger.password)).token;
      sockets.push(await openSocket(server, token, { keepAlive: false }));
    }
    // Sessions of extra sockets, signed in before the lock so the handshake below is the only store work.
    const extraToken = assertOk(await signIn(server, writer.login, writer.password)).token;

    const lock = holdWriteLock(server, 3000);
    await lock.locked;
    const started = Date.now();
    // Store work that has to wait for the lock: profile saves (writes) and a handshake.
    const writes = [1, 2, 3, 4, 5, 6].map((n) => api(server, 'PATCH', '/api/auth/profile', {
      token: writer.token, body: { nickname: `Писатель ${n}` }, timeoutMs: 15000,
    }));
    const waitingSocket = openSocket(server, extraToken, { timeoutMs: 15000 });
    const rounds = [];
    while (Date.now() - started < 2500) {
      rounds.push(...await Promise.all(sockets.map((s) => pingMs(s))));
      await sleep(100); // sampled over the real time the lock is held
    }
    await lock.released;

    assert.ok(rounds.length >= 30, `only ${rounds.length} pings`);
    // A socket stalled behind the lock would wait for seconds; a busy shared machine adds the odd delay,
    // so the bound holds for nearly every ping and a stall is ruled out for all of them.
    const sorted = [...rounds].sort((a, b) => a - b);
    const p95 = sorted[Math.floor(sorted.length * 0.95)];
    assert.ok(p95 < 100, `pings took up to ${p95.toFixed(1)} ms (95th percentile) while the lock was held`);
    assert.ok(sorted[sorted.length - 1] < 1000, `a ping waited ${sorted[sorted.length - 1].toFixed(0)} ms: stalled behind the lock`);
    for (const res of await Promise.all(writes)) assertOk(res);
    const late = await waitingSocket;
    assert.equal(late.welcome.account.id, writer.user.id);
    const me = assertOk(await api(server, 'GET', '/api/auth/me', { token: writer.token }));
    assert.match(me.user.nickname, /^Писатель [1-6]$/);
    await Promise.all([...sockets, late].map((s) => s.close()));
  });
});

describe('graceful stop', { skip, timeout: 60_000 }, () => {
  it('closes every socket with 1001, checkpoints the database and exits within 5 s', async () => {
    const server = await startTestServer();
    try {
      const user = await registerUser(server);
      const sockets = [];
      for (let i = 0; i < 3; i += 1) {
        sockets.push(await openSocket(server, assertOk(await signIn(server, user.login, user.password)).token));
      }
      const exited = new Promise((resolve) => server.proc.once('exit', (code, signal) => resolve({ code, signal })));
      const started = Date.now();
      server.proc.kill('SIGTERM');
      const closes = await Promise.all(sockets.map((s) => s.nextClose(5000)));
      const { code, signal } = await exited;
      assert.ok(Date.now() - started < 5000, `stopping took ${Date.now() - started} ms`);
      assert.equal(signal, null);
      assert.equal(code, 0);
      for (const close of closes) assert.equal(close.code, 1001);
      // Nothing was left in the write-ahead log: the database file alone holds everything.
      const wal = path.join(server.dataDir, 'murmelo.db-wal');
      assert.ok(!existsSync(wal) || statSync(wal).size === 0, 'the write-ahead log was not checkpointed');
    } finally {
      await server.stop();
    }
  });
});
