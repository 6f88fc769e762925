// The realtime socket: handshake, refusals with their close codes, keepalive,
// and the per-user socket limit.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  startTestServer, api, registerUser, openSocket, signIn, assertOk, binaryMissingReason,
} from './lib/fixtures.mjs';

const skip = binaryMissingReason();
const REFUSAL_CODES = [4001, 4003, 4401, 4403];

describe('realtime handshake', { skip, timeout: 90_000 }, () => {
  let server;
  let user;
  before(async () => {
    server = await startTestServer();
    user = await registerUser(server, { nickname: 'Сокет' });
  });
  after(() => server?.stop());

  it('answers auth with welcome carrying the connection id and the account', async () => {
    const first = await openSocket(server, user.token);
    const second = await openSocket(server, (assertOk(await signIn(server, user.login, user.password))).token);
    const me = assertOk(await api(server, 'GET', '/api/auth/me', { token: user.token }));

    for (const socket of [first, second]) {
      const { self, account } = socket.welcome;
      assert.ok(['string', 'number'].includes(typeof self.id) && String(self.id) !== '', 'welcome.self.id missing');
      assert.equal(self.name, 'Сокет');
      assert.equal(self.avatar, '');
      assert.deepEqual(account, me.user);
    }
    assert.notEqual(String(first.welcome.self.id), String(second.welcome.self.id), 'connection ids must differ');
    assert.notEqual(String(first.welcome.self.id), String(user.user.id), 'connection id is not the user id');
    first.close();
    second.close();
  });

  it('answers ping with pong carrying the same ts', async () => {
    const socket = await openSocket(server, user.token);
    for (const ts of [1, 1_765_800_000_123, 9_007_199_254_740_991]) {
      socket.send({ type: 'ping', ts });
      const pong = await socket.next('pong');
      assert.equal(pong.ts, ts);
    }
    socket.close();
  });

  const refusals = [
    { name: 'a wrong server key', frame: (t) => ({ type: 'auth', serverKey: 'f'.repeat(48), sessionToken: t, room: 'main' }), code: 4003 },
    { name: 'a server key of the wrong length', frame: (t, k) => ({ type: 'auth', serverKey: k.slice(0, 47), sessionToken: t, room: 'main' }), code: 4003 },
    { name: 'an unknown session', frame: (_t, k) => ({ type: 'auth', serverKey: k, sessionToken: 'no-such-session', room: 'main' }), code: 4401 },
    { name: 'a first frame that is not auth', frame: () => ({ type: 'ping', ts: 5 }), code: 4001 },
    { name: 'auth without a session token', frame: (_t, k) => ({ type: 'auth', serverKey: k, room: 'main' }), code: 4001 },
    { name: 'auth with a numeric session token', frame: (_t, k) => ({ type: 'auth', serverKey: k, sessionToken: 12345, room: 'main' }), code: 4001 },
    { name: 'auth with an object as server key', frame: (t) => ({ type: 'auth', serverKey: { a: 1 }, sessionToken: t, room: 'main' }), code: 4001 },
  ];
  for (const refusal of refusals) {
    it(`closes ${refusal.code} for ${refusal.name}`, async () => {
      const socket = await openSocket(server, null, { auth: false });
      socket.send(refusal.frame(user.token, server.key));
      const { code } = await socket.nextClose();
      assert.equal(code, refusal.code);
      assert.equal(socket.all.filter((m) => m.type === 'welcome').length, 0);
      if (refusal.code === 4401) {
        // Only an unauthorized error, if any, may precede the close.
        for (const msg of socket.all) {
          assert.equal(msg.type, 'error');
          assert.ok(['unauthorized', 'auth_required'].includes(msg.code), JSON.stringify(msg));
        }
      }
    });
  }

  it('closes 4001 on a second auth after welcome', async () => {
    const socket = await openSocket(server, user.token);
    socket.send({ type: 'auth', serverKey: server.key, sessionToken: user.token, room: 'main' });
    assert.equal((await socket.nextClose()).code, 4001);
  });

  it('closes 4001 when no auth arrives within 10 seconds', { timeout: 20000 }, async () => {
    const socket = await openSocket(server, null, { auth: false });
    const started = Date.now();
    const { code } = await socket.nextClose(15000);
    assert.equal(code, 4001);
    assert.ok(Date.now() - started >= 8000, `closed after only ${Date.now() - started} ms`);
  });

  it('closes an older socket of the same session when a new one authenticates, with a transient code', async () => {
    const session = assertOk(await signIn(server, user.login, user.password));
    const older = await openSocket(server, session.token);
    const newer = await openSocket(server, session.token);
    const { code } = await older.nextClose();
    assert.ok(!REFUSAL_CODES.includes(code), `the replaced socket got refusal code ${code}`);
    await newer.sync();
    newer.close();
  });
});

describe('socket limits', { skip, timeout: 90_000 }, () => {
  let server;
  before(async () => { server = await startTestServer(); });
  after(() => server?.stop());

  it('keeps at most five live sockets per user and goes on serving them', async () => {
    const user = await registerUser(server);
    const tokens = [user.token];
    for (let i = 0; i < 6; i += 1) tokens.push(assertOk(await signIn(server, user.login, user.password)).token);

    const sockets = [];
    for (const token of tokens) sockets.push(await openSocket(server, token, { welcome: false }));
    // Let every socket finish its handshake (welcome or a close).
    await Promise.all(sockets.map((s) => Promise.race([s.next('welcome', 5000).catch(() => null), s.closed])));
    // A round trip on each survivor lets any eviction close arrive first.
    await Promise.all(sockets.map((s) => (s.closeInfo ? null : s.sync().catch(() => null))));
    const open = sockets.filter((s) => s.closeInfo === null);
    assert.ok(open.length <= 5, `${open.length} sockets stay open for one user`);
    assert.ok(open.length >= 1, 'no socket left open');
    for (const s of sockets.filter((x) => x.closeInfo)) {
      assert.notEqual(s.closeInfo.code, 4401, 'the socket limit must not sign the user out');
    }

    // Another user is not affected by the first user's count.
    const other = await registerUser(server);
    const otherSocket = await openSocket(server, other.token);
    await otherSocket.sync();
    await Promise.all([...open, otherSocket].map((s) => s.close()));
  });
});
