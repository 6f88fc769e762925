// Bad input on REST and on the socket: each gets a clear refusal or is
// dropped, and the server goes on serving everyone.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import net from 'node:net';
import {
  startTestServer, startServer, api, registerUser, openSocket, assertRefused, assertOk, activateAdmin, binaryMissingReason,
  assertServesPicture,
} from './lib/fixtures.mjs';
import { pngAddress } from '../../tests/support/pictures.mjs';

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
      // A refused upload may break the pipe; the reply may still be on its way (a grace bound, not a wait).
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

/** Writes raw bytes to the server and collects what comes back until it closes the connection. */
function rawExchange(server, text, waitMs = 5000) {
  return new Promise((resolve) => {
    const socket = net.connect(server.port, '127.0.0.1');
    let data = '';
    const timer = setTimeout(() => { socket.destroy(); resolve({ data, closed: false }); }, waitMs);
    socket.on('data', (chunk) => { data += chunk.toString('latin1'); });
    // A reset is the server closing too: a refused connection may end either way.
    socket.on('error', () => {});
    socket.on('close', () => { clearTimeout(timer); resolve({ data, closed: true }); });
    socket.on('connect', () => socket.write(text));
  });
}

const statusLines = (data) => data.split('\r\n').filter((line) => /^HTTP\/1\.[01] \d{3}/.test(line));

describe('request framing and connections', { skip, timeout: 90_000 }, () => {
  let server;
  before(async () => { server = await startTestServer({ extraArgs: ['--max-connections-per-address', '6'] }); });
  after(() => server?.stop());

  const framings = [
    { name: 'gzip', headers: 'Transfer-Encoding: gzip\r\n' },
    { name: 'identity', headers: 'Transfer-Encoding: identity\r\n' },
    { name: 'xchunked', headers: 'Transfer-Encoding: xchunked\r\n' },
    { name: 'chunked after gzip', headers: 'Transfer-Encoding: gzip, chunked\r\n' },
    { name: 'two codings headers', headers: 'Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n' },
    { name: 'chunked with Content-Length', headers: 'Transfer-Encoding: chunked\r\nContent-Length: 5\r\n' },
  ];
  for (const framing of framings) {
    it(`answers a body framed as ${framing.name} with 400 and closes, never reading a second request`, async () => {
      const smuggled = `GET /api/auth/me HTTP/1.1\r\nHost: x\r\nX-Server-Key: ${server.key}\r\n\r\n`;
      const { data, closed } = await rawExchange(server,
        `POST /api/auth/login HTTP/1.1\r\nHost: x\r\nX-Server-Key: ${server.key}\r\n${framing.headers}\r\n${smuggled}`);
      assert.deepEqual(statusLines(data).map((l) => l.slice(9, 12)), ['400'], data);
      assert.ok(closed, 'the connection stayed open');
    });
  }

  it('still reads a properly chunked body', async () => {
    const body = JSON.stringify({ login: 'nobody_here', password: 'wrong password' });
    const chunked = `${body.length.toString(16)}\r\n${body}\r\n0\r\n\r\n`;
    const { data } = await rawExchange(server, `POST /api/auth/login HTTP/1.1\r\nHost: x\r\nX-Server-Key: ${server.key}\r\n`
      + `Content-Type: application/json\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n${chunked}`);
    assert.deepEqual(statusLines(data).map((l) => l.slice(9, 12)), ['401'], data);
  });

  it('caps connections per address, and a freed place can be taken again', async () => {
    const held = [];
    try {
      for (let i = 0; i < 6; i += 1) {
        const socket = net.connect(server.port, '127.0.0.1');
        socket.on('error', () => {});
        await new Promise((resolve) => socket.once('connect', resolve));
        held.push(socket);
      }
      // The server takes connections in their order and counts each as it takes it: these six are
      // counted before the seventh is taken.
      const over = await rawExchange(server, 'GET /api/auth/me HTTP/1.1\r\nHost: x\r\n\r\n', 3000);
      assert.ok(over.closed && over.data === '', `a seventh connection was served: ${over.data}`);
      held.pop().destroy();
      // The place is free again once the server has seen that connection close.
      const deadline = Date.now() + 5000;
      let res;
      do {
        res = await rawExchange(server, `GET /api/auth/me HTTP/1.1\r\nHost: x\r\nX-Server-Key: ${server.key}\r\nConnection: close\r\n\r\n`);
      } while (res.data === '' && Date.now() < deadline);
      assert.deepEqual(statusLines(res.data).map((l) => l.slice(9, 12)), ['401'], res.data);
      assert.match(server.log.join(''), /level=error event=connection_limit_reached open=\d+/);
    } finally {
      // The later tests of this server need their places back.
      for (const socket of held) socket.destroy();
    }
  });

  it('names no library or version in the WebSocket upgrade reply', async () => {
    const { data } = await rawExchange(server, 'GET /ws HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n'
      + 'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n', 1500);
    assert.match(data, /^HTTP\/1\.1 101/);
    const server_ = data.split('\r\n').find((line) => /^server:/i.test(line));
    assert.equal(server_, 'Server: murmelo-server');
    assert.doesNotMatch(data, /beast|boost/i);
  });
});

describe('profile input beyond the basics', { skip, timeout: 90_000 }, () => {
  let server;
  let user;
  before(async () => {
    server = await startTestServer();
    user = await registerUser(server, { nickname: 'Исходный' });
  });
  after(() => server?.stop());

  const save = (fields) => api(server, 'PATCH', '/api/auth/profile', { token: user.token, body: fields });

  const invisibleNames = [
    { name: 'zero-width spaces', nickname: '\u200B\u200B\u200B' },
    { name: 'direction marks', nickname: '\u200E\u200F\u200E' },
    { name: 'bidirectional overrides', nickname: '\u202E\u202D\u2066\u2069' },
    { name: 'a filler and a word joiner', nickname: '\u3164\u2060\uFEFF' },
    { name: 'one visible letter among invisible ones', nickname: 'a\u200B\u200B' },
  ];
  for (const bad of invisibleNames) {
    it(`refuses a nickname of ${bad.name} and keeps the old one`, async () => {
      assertRefused(await save({ nickname: bad.nickname }), 400);
      const me = assertOk(await api(server, 'GET', '/api/auth/me', { token: user.token }));
      assert.equal(me.user.nickname, 'Исходный');
    });
  }

  it('keeps joiners inside a visible nickname but drops direction overrides', async () => {
    const saved = assertOk(await save({ nickname: 'Ян\u202E 👨\u200D👩' })).user;
    assert.equal(saved.nickname, 'Ян 👨\u200D👩');
    assertOk(await save({ nickname: 'Исходный' }));
  });

  const png = (width, height, options) => pngAddress(width, height, options);
  const avatars = [
    { name: 'a PNG whose pixel data does not decode', avatar: png(2, 2, { corrupt: true }) },
    { name: 'a PNG claiming 100000 × 100000 pixels', avatar: png(100000, 100000) },
    { name: 'a PNG signature followed by junk', avatar: `data:image/png;base64,${Buffer.concat([Buffer.from('89504e470d0a1a0a', 'hex'), Buffer.alloc(64, 7)]).toString('base64')}` },
    { name: 'a JPEG start marker followed by junk', avatar: `data:image/jpeg;base64,${Buffer.concat([Buffer.from('ffd8ffe0', 'hex'), Buffer.alloc(64, 1)]).toString('base64')}` },
    { name: 'a WebP header without an image', avatar: `data:image/webp;base64,${Buffer.from('RIFF\u0004\u0000\u0000\u0000WEBP', 'latin1').toString('base64')}` },
  ];
  for (const bad of avatars) {
    it(`refuses ${bad.name} as avatar`, async () => {
      assertRefused(await save({ avatar: bad.avatar }), 400);
      const me = assertOk(await api(server, 'GET', '/api/auth/me', { token: user.token }));
      assert.equal(me.user.avatar, '');
    });
  }

  it('accepts a small PNG that decodes', async () => {
    const avatar = png(16, 8);
    await assertServesPicture(server, assertOk(await save({ avatar })).user.avatar, avatar);
    assertOk(await save({ avatar: '' }));
  });

  it('limits profile saves with 429 and a Retry-After', async () => {
    const limited = await startServer({ fastPasswords: true });
    try {
      const saver = await registerUser(limited);
      let refusal = null;
      for (let n = 0; n < 40 && !refusal; n += 1) {
        const res = await api(limited, 'PATCH', '/api/auth/profile', { token: saver.token, body: { about: `версия ${n}` } });
        if (res.status === 429) refusal = res;
        else assertOk(res);
      }
      assert.ok(refusal, 'no 429 after 40 saves in a row');
      assertRefused(refusal, 429);
      const retryAfter = Number(refusal.headers.get('retry-after'));
      assert.ok(retryAfter >= 1 && retryAfter <= 60, `Retry-After ${retryAfter}`);
    } finally {
      await limited.stop();
    }
  });
});
