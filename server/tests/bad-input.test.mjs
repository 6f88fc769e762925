// Bad input on REST and on the socket: each gets a clear refusal or is
// dropped, and the server goes on serving everyone.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import {
  startTestServer, api, registerUser, openSocket, assertRefused, assertOk, activateAdmin, binaryMissingReason,
} from './lib/fixtures.mjs';

const skip = binaryMissingReason();
const REFUSAL_CODES = [4001, 4003, 4401, 4403];
const PROFILE = { nickname: 'Ник', avatar: '', about: '', activityType: '', activityText: '' };

describe('bad REST input', { skip, timeout: 90_000 }, () => {
  let server;
  let admin; let user; let other;
  before(async () => {
    server = await startTestServer({ admins: [{ login: 'chief', nickname: 'Шеф' }] });
    admin = await activateAdmin(server, 'chief');
    [user, other] = await Promise.all([registerUser(server), registerUser(server)]);
  });
  after(() => server?.stop());

  async function assertStillServing() {
    assert.equal(server.proc.exitCode, null, 'server process exited');
    assertOk(await api(server, 'GET', '/api/auth/me', { token: user.token }));
  }

  const jsonEndpoints = [
    { method: 'POST', path: '/api/auth/login', auth: false },
    { method: 'POST', path: '/api/auth/register', auth: false },
    { method: 'PATCH', path: '/api/auth/profile' },
    { method: 'POST', path: '/api/friends/request' },
    { method: 'POST', path: '/api/friends/requests/1/respond' },
  ];
  const malformed = ['{', '{"login": "a",', 'not json', '{"a":1}}', '\u0000\u0001', '[]', '"text"', '42', 'null', 'true'];
  for (const endpoint of jsonEndpoints) {
    it(`${endpoint.method} ${endpoint.path}: 400 for malformed or non-object JSON`, async () => {
      for (const rawBody of malformed) {
        const res = await api(server, endpoint.method, endpoint.path, {
          token: endpoint.auth === false ? undefined : user.token, rawBody,
        });
        assert.equal(res.status, 400, `body ${JSON.stringify(rawBody)}: HTTP ${res.status} ${res.text}`);
        assertRefused(res, 400);
      }
      await assertStillServing();
    });
  }

  const wrongTypes = [
    { path: '/api/auth/register', method: 'POST', auth: false, body: { login: 12345, password: 'long enough 1', nickname: 'Ник' } },
    { path: '/api/auth/register', method: 'POST', auth: false, body: { login: 'typed_user', password: ['long enough 1'], nickname: 'Ник' } },
    { path: '/api/auth/register', method: 'POST', auth: false, body: { login: 'typed_user', password: 'long enough 1', nickname: null } },
    { path: '/api/auth/login', method: 'POST', auth: false, body: { login: { $ne: '' }, password: 'long enough 1' } },
    { path: '/api/auth/login', method: 'POST', auth: false, body: { login: 'typed_user', password: 12345678 } },
    { path: '/api/auth/profile', method: 'PATCH', body: { ...PROFILE, nickname: 42 } },
    { path: '/api/auth/profile', method: 'PATCH', body: { ...PROFILE, about: { text: 'x' } } },
    { path: '/api/auth/profile', method: 'PATCH', body: { ...PROFILE, activityType: 1 } },
    { path: '/api/auth/profile', method: 'PATCH', body: { ...PROFILE, avatar: ['data:image/png;base64,AAAA'] } },
    { path: '/api/friends/request', method: 'POST', body: { friendCode: 123456 } },
    { path: '/api/friends/request', method: 'POST', body: { friendCode: null } },
    { path: '/api/friends/request', method: 'POST', body: {} },
    { path: '/api/friends/requests/1/respond', method: 'POST', body: { accept: 'yes' } },
    { path: '/api/friends/requests/1/respond', method: 'POST', body: {} },
    { path: '/api/admin/users/{other}/role', method: 'PATCH', admin: true, body: { isAdmin: 'true' } },
    { path: '/api/admin/users/{other}/role', method: 'PATCH', admin: true, body: { isAdmin: 1 } },
    { path: '/api/admin/users/{other}/role', method: 'PATCH', admin: true, body: {} },
  ];
  for (const bad of wrongTypes) {
    it(`${bad.method} ${bad.path}: 400 for ${JSON.stringify(bad.body)}`, async () => {
      const token = bad.auth === false ? undefined : (bad.admin ? admin.token : user.token);
      const res = await api(server, bad.method, bad.path.replace('{other}', other.user.id), { token, body: bad.body });
      assertRefused(res, 400);
      const me = assertOk(await api(server, 'GET', '/api/auth/me', { token: other.token })).user;
      assert.equal(me.isAdmin, false);
      await assertStillServing();
    });
  }

  it('refuses deeply nested JSON without harm', async () => {
    const deep = `${'['.repeat(5000)}${']'.repeat(5000)}`;
    const res = await api(server, 'POST', '/api/friends/request', {
      token: user.token, rawBody: `{"friendCode":${deep}}`,
    });
    // Well under the body limit, so it is the nesting that is refused.
    assertRefused(res, 400);
    await assertStillServing();
  });

  // Sizes are of the whole body. The largest ones arrive while the server has
  // already refused: the 413 must still reach the client.
  const huge = [
    { path: '/api/auth/login', method: 'POST', size: 100 * 1024, auth: false },
    { path: '/api/auth/register', method: 'POST', size: 200 * 1024, auth: false },
    { path: '/api/friends/request', method: 'POST', size: 200 * 1024 },
    { path: '/api/auth/profile', method: 'PATCH', size: 2 * 1024 * 1024 },
    { path: '/api/auth/login', method: 'POST', size: 8 * 1024 * 1024, auth: false },
  ];
  for (const h of huge) {
    it(`${h.method} ${h.path}: 413 for a body of ${h.size >> 10} KiB`, async () => {
      const shell = JSON.stringify({ login: 'x', password: 'long enough 1', nickname: 'Ник', friendCode: '123456', ...PROFILE, about: '' });
      const rawBody = shell.replace('"about":""', `"about":"${'x'.repeat(h.size - shell.length)}"`);
      assert.equal(rawBody.length, h.size);
      const res = await api(server, h.method, h.path, { token: h.auth === false ? undefined : user.token, rawBody }).catch((err) => ({ error: err }));
      assert.ok(!res.error, `the 413 did not reach the client: ${res.error?.message}`);
      assertRefused(res, 413);
      await assertStillServing();
    });
  }

  it('413 for a huge chunked body without a length', { timeout: 30000 }, async () => {
    const status = await new Promise((resolve, reject) => {
      let settled = false;
      const finish = (fn, value) => { if (!settled) { settled = true; fn(value); } };
      const req = http.request(`${server.url}/api/friends/request`, {
        method: 'POST',
        headers: { 'X-Server-Key': server.key, Authorization: `Bearer ${user.token}`, 'Content-Type': 'application/json' },
      }, (res) => { res.resume(); finish(resolve, res.statusCode); });
      // A refused upload may break the pipe; the reply may still be on its way.
      req.on('error', (err) => setTimeout(() => finish(reject, new Error(`no reply: ${err.code || err.message}`)), 2000));
      req.setTimeout(15000, () => req.destroy(new Error('timed out')));
      const chunk = Buffer.alloc(64 * 1024, 'a');
      req.write('{"friendCode":"');
      let written = 0;
      const pump = () => {
        while (!settled && !req.destroyed && written < 4 * 1024 * 1024) {
          written += chunk.length;
          if (!req.write(chunk)) { req.once('drain', pump); return; }
        }
        if (!req.destroyed) req.end('"}');
      };
      pump();
    });
    assert.equal(status, 413);
    await assertStillServing();
  });

  const badIds = ['abc', '-1', '0', '1.5', '1e3', '99999999999999999999999', '12abc', '0x10', '%20'];
  const idRoutes = [
    { method: 'GET', path: '/api/users/{id}/profile', token: () => user.token },
    { method: 'POST', path: '/api/users/{id}/friend-request', token: () => user.token },
    { method: 'DELETE', path: '/api/friends/{id}', token: () => user.token },
    { method: 'POST', path: '/api/friends/requests/{id}/respond', token: () => user.token, body: { accept: true } },
    { method: 'POST', path: '/api/admin/users/{id}/revoke-sessions', token: () => admin.token },
    { method: 'POST', path: '/api/admin/users/{id}/reset-password', token: () => admin.token },
    { method: 'PATCH', path: '/api/admin/users/{id}/role', token: () => admin.token, body: { isAdmin: true } },
  ];
  for (const route of idRoutes) {
    it(`${route.method} ${route.path}: 404 for ids that are not positive integers`, async () => {
      for (const id of badIds) {
        const res = await api(server, route.method, route.path.replace('{id}', id), { token: route.token(), body: route.body });
        assert.equal(res.status, 404, `id ${id}: HTTP ${res.status} ${res.text}`);
        assertRefused(res, 404);
      }
      await assertStillServing();
    });
  }

  it('answers unknown paths and methods with a JSON refusal', async () => {
    // An unknown path is 404; a known path with a method it does not serve is 405.
    const cases = [
      ['GET', '/api/nothing-here', 404], ['GET', '/api/', 404], ['GET', '/api/auth/me/extra', 404],
      ['PUT', '/api/social', 405], ['DELETE', '/api/auth/me', 405],
    ];
    for (const [method, path, status] of cases) {
      const res = await api(server, method, path, { token: user.token });
      assert.equal(res.status, status, `${method} ${path}: HTTP ${res.status}`);
      assertRefused(res, status);
    }
    await assertStillServing();
  });

  it('accepts a known path with an empty query string', async () => {
    assertOk(await api(server, 'GET', '/api/social?', { token: user.token }));
  });

  it('strips control characters from stored text, keeping line breaks and tabs where text may have them', async () => {
    const res = await api(server, 'PATCH', '/api/auth/profile', {
      token: other.token, body: { ...PROFILE, nickname: 'Ни\u0000к\u0007ита', about: 'строка\nвторая\tс табом\u001f' },
    });
    const saved = assertOk(res).user;
    assert.equal(saved.nickname, 'Никита');
    assert.equal(saved.about, 'строка\nвторая\tс табом');
  });
});

describe('bad socket frames', { skip, timeout: 90_000 }, () => {
  let server;
  let user; let watcher; let watcherSocket;
  before(async () => {
    server = await startTestServer();
    [user, watcher] = await Promise.all([registerUser(server), registerUser(server)]);
    watcherSocket = await openSocket(server, watcher.token);
  });
  after(async () => {
    await watcherSocket?.close();
    await server?.stop();
  });

  it('drops invalid JSON, non-objects and unknown types and keeps the socket', async () => {
    const socket = await openSocket(server, user.token);
    const frames = ['{', 'hello', '[]', '42', 'null', '"ping"', '{"ts":1}', '{"type":42}', '{"type":null}',
      '{"type":"launch-missiles","x":1}', '{"type":"PING","ts":3}', JSON.stringify({ type: 'unknown', pad: 'x'.repeat(60 * 1024) })];
    for (const frame of frames) socket.send(frame);
    await socket.sync();
    assert.equal(socket.closeInfo, null);
    const errors = socket.collect().filter((m) => m.type === 'error');
    assert.deepEqual(errors, [], 'dropped frames must not produce error toasts');
    await socket.close();
  });

  it('survives a binary frame', async () => {
    const socket = await openSocket(server, user.token);
    socket.ws.send(Buffer.from([0, 1, 2, 255]), { binary: true });
    try {
      await socket.sync(3000);
    } catch {
      assert.ok(socket.closeInfo, 'socket neither answered nor closed');
      assert.ok(!REFUSAL_CODES.includes(socket.closeInfo.code), `binary frame closed with refusal code ${socket.closeInfo.code}`);
    }
    await watcherSocket.sync();
    await socket.close();
  });

  it('closes a socket that sends a frame over the size limit, with a transient code, and serves the rest', async () => {
    const socket = await openSocket(server, user.token);
    socket.send(JSON.stringify({ type: 'ping', ts: 1, pad: 'x'.repeat(2 * 1024 * 1024) }));
    const { code } = await socket.nextClose();
    assert.ok(!REFUSAL_CODES.includes(code), `oversized frame closed with refusal code ${code}`);
    assert.ok(!socket.all.some((m) => m.type === 'pong'), 'the oversized frame was processed');
    await watcherSocket.sync();
    const again = await openSocket(server, user.token);
    await again.sync();
    await again.close();
    assertOk(await api(server, 'GET', '/api/social', { token: user.token }));
  });

  it('refuses oversized and malformed frames before authentication', async () => {
    const huge = await openSocket(server, null, { auth: false });
    huge.send(JSON.stringify({ type: 'auth', serverKey: server.key, sessionToken: 'x'.repeat(2 * 1024 * 1024), room: 'main' }));
    await huge.nextClose();
    const junk = await openSocket(server, null, { auth: false });
    junk.send('{not json');
    junk.send({ type: 'auth', serverKey: server.key, sessionToken: user.token, room: 'main' });
    // Nothing but a well-formed auth is accepted before the handshake: the junk ends it with 4001.
    const outcome = await Promise.race([junk.next('welcome').then(() => 'welcome'), junk.closed.then((c) => c.code)]);
    assert.equal(outcome, 4001);
    await junk.close();
    await watcherSocket.sync();
  });
});
