// Session life: registration rules, sign-in, sign-out, temporary passwords,
// and the rate limits on sign-in and registration.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import {
  startServer, startTestServer, api, registerUser, openSocket, signIn, uniqueLogin,
  assertRefused, assertOk, binaryMissingReason, assertServesPicture,
} from './lib/fixtures.mjs';

const skip = binaryMissingReason();

const USER_FIELDS = ['id', 'login', 'nickname', 'avatar', 'about', 'activityType', 'activityText',
  'isAdmin', 'mustChangePassword', 'friendCode'];

function assertUserRecord(user, { login, nickname }) {
  for (const field of USER_FIELDS) assert.ok(field in user, `user record lacks ${field}: ${JSON.stringify(user)}`);
  assert.equal(Number.isInteger(user.id) && user.id > 0, true);
  assert.equal(user.login, login);
  assert.equal(user.nickname, nickname);
  assert.equal(user.avatar, '');
  assert.equal(user.isAdmin, false);
  assert.equal(user.mustChangePassword, false);
  assert.match(user.friendCode, /^\d{6}$/);
}

describe('registration and sign-in', { skip, timeout: 90_000 }, () => {
  let server;
  before(async () => { server = await startTestServer(); });
  after(() => server?.stop());

  it('registers an account and returns a session with the full user record', async () => {
    const login = uniqueLogin('anna');
    const res = await api(server, 'POST', '/api/auth/register', {
      body: { login, password: 'long enough 1', nickname: '  Аня Петрова  ' },
    });
    const body = assertOk(res);
    assert.equal(typeof body.token, 'string');
    assert.ok(body.token.length >= 20, 'session token is too short to be unguessable');
    assertUserRecord(body.user, { login, nickname: 'Аня Петрова' });
    assert.match(res.headers.get('content-type') || '', /application\/json/);

    const me = assertOk(await api(server, 'GET', '/api/auth/me', { token: body.token }));
    assert.deepEqual(me.user, body.user);
  });

  const longCyrillic = 'Ж'.repeat(32); // 64 bytes of UTF-8, 32 characters
  const rules = [
    { name: 'login too short', login: 'ab', detail: 'Логин: 3–32 символа, только латиница, цифры, точка, дефис и _' },
    { name: 'login too long', login: 'a'.repeat(33), detail: 'Логин: 3–32 символа, только латиница, цифры, точка, дефис и _' },
    { name: 'login with Cyrillic', login: 'логин', detail: 'Логин: 3–32 символа, только латиница, цифры, точка, дефис и _' },
    { name: 'login with a space', login: 'an na', detail: 'Логин: 3–32 символа, только латиница, цифры, точка, дефис и _' },
    { name: 'login with a slash', login: 'an/na', detail: 'Логин: 3–32 символа, только латиница, цифры, точка, дефис и _' },
    { name: 'nickname of one character', nickname: 'Я', detail: 'Никнейм должен содержать минимум 2 символа' },
    { name: 'nickname of spaces around one character', nickname: '  Я  ', detail: 'Никнейм должен содержать минимум 2 символа' },
    { name: 'nickname too long', nickname: 'N'.repeat(33) },
    { name: 'nickname equal to the login ignoring case', login: 'Anna_x', nickname: 'anna_X', detail: 'Логин и никнейм должны отличаться' },
    { name: 'password of 7 characters', password: '1234567', detail: 'Пароль должен содержать минимум 8 символов' },
    { name: 'password of 129 characters', password: 'p'.repeat(129) },
    { name: 'missing password', password: undefined },
  ];
  for (const rule of rules) {
    it(`refuses registration: ${rule.name}`, async () => {
      const body = {
        login: 'login' in rule ? rule.login : uniqueLogin('rule'),
        nickname: 'nickname' in rule ? rule.nickname : 'Ник',
        password: 'password' in rule ? rule.password : 'long enough 1',
      };
      const res = await api(server, 'POST', '/api/auth/register', { body });
      assertRefused(res, 400, rule.detail);
    });
  }

  const accepted = [
    { name: '32 Cyrillic characters as nickname (counted in characters, not bytes)', nickname: longCyrillic },
    { name: 'login of 3 characters with dot and dash', login: 'a.-' },
    { name: 'login of 32 characters with underscore', login: `${'u'.repeat(31)}_` },
    { name: 'password of 128 characters', password: 'p'.repeat(128) },
  ];
  for (const rule of accepted) {
    it(`accepts registration: ${rule.name}`, async () => {
      const login = rule.login ?? uniqueLogin('ok');
      const res = await api(server, 'POST', '/api/auth/register', {
        body: { login, nickname: rule.nickname ?? 'Ник', password: rule.password ?? 'long enough 1' },
      });
      const body = assertOk(res);
      assert.equal(body.user.nickname, rule.nickname ?? 'Ник');
      if (rule.password) assertOk(await signIn(server, login, rule.password));
    });
  }

  it('refuses a login that is taken, ignoring case, and keeps the first account', async () => {
    const first = await registerUser(server, { login: uniqueLogin('Taken') });
    const res = await api(server, 'POST', '/api/auth/register', {
      body: { login: first.login.toLowerCase(), nickname: 'Другой', password: 'another pass 1' },
    });
    assertRefused(res, 409, 'Этот логин уже занят');
    assertOk(await signIn(server, first.login, first.password));
  });

  it('gives every account its own six-digit friend code as a string', async () => {
    const users = await Promise.all(Array.from({ length: 8 }, () => registerUser(server)));
    const codes = users.map((u) => u.user.friendCode);
    for (const code of codes) assert.match(code, /^\d{6}$/);
    assert.equal(new Set(codes).size, codes.length);
  });

  it('signs in by login ignoring case, and answers the same refusal for a wrong password and an unknown login', async () => {
    const user = await registerUser(server, { login: uniqueLogin('Case') });
    const signed = assertOk(await signIn(server, user.login.toUpperCase(), user.password));
    assert.equal(signed.user.id, user.user.id);
    assert.notEqual(signed.token, user.token, 'each sign-in opens a new session');

    const wrong = await signIn(server, user.login, 'not the password');
    const unknown = await signIn(server, uniqueLogin('nobody'), 'not the password');
    assert.ok(wrong.status >= 400 && wrong.status < 500 && wrong.status !== 429, `wrong password: HTTP ${wrong.status}`);
    assertRefused(wrong, wrong.status);
    assertRefused(unknown, wrong.status, wrong.body.detail);
    assert.ok(!('token' in wrong.body));
  });

  it('refuses a password longer than the input allows at sign-in without hashing it forever', async () => {
    const user = await registerUser(server);
    const res = await signIn(server, user.login, 'x'.repeat(10_000));
    assert.ok(res.status >= 400 && res.status < 500, `HTTP ${res.status}`);
    assertRefused(res, res.status);
  });
});

describe('sessions', { skip, timeout: 90_000 }, () => {
  let server;
  before(async () => { server = await startTestServer(); });
  after(() => server?.stop());

  it('sign-out refuses that token on REST and closes its socket, other sessions live on', async () => {
    const user = await registerUser(server);
    const second = assertOk(await signIn(server, user.login, user.password));
    const socket = await openSocket(server, user.token);
    const otherSocket = await openSocket(server, second.token);

    assertOk(await api(server, 'POST', '/api/auth/logout', { token: user.token }));
    const closed = await socket.nextClose();
    assert.equal(closed.code, 4401);

    for (const [method, path] of [['GET', '/api/auth/me'], ['GET', '/api/social'], ['POST', '/api/auth/logout']]) {
      assertRefused(await api(server, method, path, { token: user.token }), 401);
    }
    const me = assertOk(await api(server, 'GET', '/api/auth/me', { token: second.token }));
    assert.equal(me.user.id, user.user.id);
    await otherSocket.sync();
    otherSocket.close();

    // A socket cannot be opened with the ended session either.
    const refused = await openSocket(server, user.token, { welcome: false });
    assert.equal((await refused.nextClose()).code, 4401);
  });

  it('refuses unknown and malformed tokens with 401', async () => {
    for (const token of ['x', 'a'.repeat(43), 'not a token at all', '0'.repeat(200)]) {
      assertRefused(await api(server, 'GET', '/api/auth/me', { token }), 401);
    }
    assertRefused(await api(server, 'GET', '/api/auth/me', { headers: { Authorization: 'Basic abc' } }), 401);
    assertRefused(await api(server, 'GET', '/api/auth/me', { headers: { Authorization: 'Bearer' } }), 401);
  });

  it('does not offer a password change to an account without a temporary password', async () => {
    const user = await registerUser(server);
    const res = await api(server, 'PATCH', '/api/auth/password', {
      token: user.token, body: { newPassword: 'brand new pass 1' },
    });
    assertRefused(res, 403);
    assertOk(await signIn(server, user.login, user.password));
  });
});

describe('temporary password', { skip, timeout: 90_000 }, () => {
  let server;
  before(async () => { server = await startTestServer(); });
  after(() => server?.stop());

  it('locks a new administrator to the password change, end to end', async () => {
    const login = uniqueLogin('boss');
    const temporary = await server.createAdmin(login, 'Начальник');
    assert.ok(temporary.length >= 12, `temporary password too short: ${temporary.length}`);

    const first = assertOk(await signIn(server, login, temporary));
    assert.equal(first.user.mustChangePassword, true);
    assert.equal(first.user.isAdmin, true);
    assert.equal(first.user.nickname, 'Начальник');
    const second = assertOk(await signIn(server, login, temporary));

    // Allowed while locked: me. Refused: everything else, with 403 (never 401).
    assert.equal(assertOk(await api(server, 'GET', '/api/auth/me', { token: first.token })).user.mustChangePassword, true);
    for (const [method, path, body] of [
      ['GET', '/api/social'],
      ['GET', '/api/admin/users'],
      ['POST', '/api/friends/request', { friendCode: '123456' }],
    ]) {
      assertRefused(await api(server, method, path, { token: first.token, body }), 403);
    }

    // The socket is refused with the password-change error, then closed 4403.
    const socket = await openSocket(server, first.token, { welcome: false });
    const error = await socket.next('error');
    assert.equal(error.code, 'password_change_required');
    assert.match(error.message, /[А-Яа-я]/);
    assert.equal((await socket.nextClose()).code, 4403);

    for (const [newPassword, detail] of [
      ['short', 'Пароль должен содержать минимум 8 символов'],
      ['p'.repeat(129), undefined],
      [temporary, undefined],
    ]) {
      assertRefused(await api(server, 'PATCH', '/api/auth/password', { token: first.token, body: { newPassword } }), 400, detail);
    }

    const changed = assertOk(await api(server, 'PATCH', '/api/auth/password', {
      token: first.token, body: { newPassword: 'my own password 1' },
    }));
    assert.equal(changed.user.mustChangePassword, false);
    assert.equal(changed.user.isAdmin, true);

    // The changing session stays, the other one (opened with the temporary password) ends.
    assertOk(await api(server, 'GET', '/api/social', { token: first.token }));
    assertRefused(await api(server, 'GET', '/api/auth/me', { token: second.token }), 401);

    const stale = await signIn(server, login, temporary);
    assert.ok(stale.status >= 400 && stale.status < 500, `the temporary password still signs in: HTTP ${stale.status}`);
    assertOk(await signIn(server, login, 'my own password 1'));

    // No second change without a new reset.
    assertRefused(await api(server, 'PATCH', '/api/auth/password', {
      token: first.token, body: { newPassword: 'another one 123' },
    }), 403);

    const online = await openSocket(server, first.token);
    assert.equal(online.welcome.account.mustChangePassword, false);
    online.close();
  });
});

// Rate limits are checked with every allowance cut to a fifth, so that a
// limit is reached quickly; a server without the limit still fails.
const ATTEMPT_CAP = 60;
const TIGHT_LIMITS = ['--rate-limit-scale', '0.2'];

describe('rate limits', { skip, timeout: 90_000 }, () => {
  let server;
  before(async () => { server = await startServer({ extraArgs: TIGHT_LIMITS, fastPasswords: true }); });
  after(() => server?.stop());

  it('limits repeated failed sign-ins with 429 and keeps serving others', async () => {
    const victim = await registerUser(server);
    let limited = null;
    for (let attempt = 0; attempt < ATTEMPT_CAP && !limited; attempt += 1) {
      const res = await signIn(server, victim.login, `wrong password ${attempt}`);
      if (res.status === 429) limited = res;
      else assert.notEqual(res.status, 200, 'a wrong password was accepted');
    }
    assert.ok(limited, `no 429 after ${ATTEMPT_CAP} failed sign-ins`);
    assertRefused(limited, 429);
    // Sessions already open are unaffected.
    assertOk(await api(server, 'GET', '/api/auth/me', { token: victim.token }));
  });

  it('limits registrations from one address with 429', async () => {
    let limited = null;
    for (let attempt = 0; attempt < ATTEMPT_CAP && !limited; attempt += 1) {
      const res = await api(server, 'POST', '/api/auth/register', {
        body: { login: uniqueLogin('flood'), nickname: 'Флуд', password: 'long enough 1' },
      });
      if (res.status === 429) limited = res;
      else assertOk(res);
    }
    assert.ok(limited, `no 429 after ${ATTEMPT_CAP} registrations`);
    assertRefused(limited, 429);
  });
});

describe('server settings for sessions', { skip, timeout: 90_000 }, () => {
  it('ends a session by itself once its lifetime has passed', { timeout: 20000 }, async () => {
    const server = await startTestServer({ extraArgs: ['--session-ttl', '1', '--test-clock'] });
    try {
      const user = await registerUser(server);
      assertOk(await api(server, 'GET', '/api/auth/me', { token: user.token }));
      // Nothing is pushed when a session runs out; the next use finds it expired.
      await server.advanceClock(2500);
      assertRefused(await api(server, 'GET', '/api/auth/me', { token: user.token }), 401);
      const socket = await openSocket(server, user.token, { welcome: false });
      assert.equal((await socket.nextClose()).code, 4401);
      assertOk(await signIn(server, user.login, user.password));
    } finally {
      await server.stop();
    }
  });

  it('refuses registration with a Russian reason when it is switched off, sign-in still works', async () => {
    const server = await startTestServer({ extraArgs: ['--no-registration'], admins: [{ login: 'chief' }] });
    try {
      const res = await api(server, 'POST', '/api/auth/register', {
        body: { login: uniqueLogin('closed'), nickname: 'Закрыто', password: 'long enough 1' },
      });
      assertRefused(res, 403);
      assertOk(await signIn(server, 'chief', server.adminPasswords.chief));
    } finally {
      await server.stop();
    }
  });
});

describe('restart', { skip, timeout: 90_000 }, () => {
  it('keeps accounts, sessions, friendships and the server key across a restart', async () => {
    const server = await startTestServer();
    try {
      const [anna, boris] = await Promise.all([registerUser(server), registerUser(server)]);
      assertOk(await api(server, 'POST', '/api/friends/request', { token: anna.token, body: { friendCode: boris.user.friendCode } }));
      const keyBefore = server.key;
      const urlBefore = server.url;
      const keyFile = path.join(server.dataDir, 'server.key');
      assert.match(readFileSync(keyFile, 'utf8'), /^[0-9a-f]{48}\n$/);
      assert.equal(statSync(keyFile).mode & 0o777, 0o600, 'the key file is readable by others');

      await server.restart();
      assert.equal(server.key, keyBefore);
      assert.equal(server.url, urlBefore);
      const me = assertOk(await api(server, 'GET', '/api/auth/me', { token: anna.token }));
      assert.deepEqual(me.user, anna.user);
      const incoming = assertOk(await api(server, 'GET', '/api/social', { token: boris.token })).friends.incoming;
      assert.deepEqual(incoming.map((r) => r.friendCode), [anna.user.friendCode]);
      const socket = await openSocket(server, boris.token);
      socket.close();
      assertOk(await signIn(server, anna.login, anna.password));
    } finally {
      await server.stop();
    }
  });
});

describe('sign-in limits behind a trusted proxy', { skip, timeout: 90_000 }, () => {
  let server;
  let direct;
  before(async () => {
    [server, direct] = await Promise.all([
      startServer({ extraArgs: [...TIGHT_LIMITS, '--trusted-proxy', '127.0.0.1'], fastPasswords: true }),
      startServer({ extraArgs: TIGHT_LIMITS, fastPasswords: true }),
    ]);
  });
  after(() => Promise.all([server?.stop(), direct?.stop()]));

  const signInFrom = (target, address, login, password) => api(target, 'POST', '/api/auth/login', {
    body: { login, password }, headers: { 'X-Forwarded-For': `203.0.113.250, ${address}` },
  });

  it('counts each forwarded client on its own only when the proxy is trusted', async () => {
    for (const [target, separate] of [[server, true], [direct, false]]) {
      const user = await registerUser(target);
      const statuses = [];
      for (let n = 1; n <= ATTEMPT_CAP; n += 1) {
        statuses.push((await signInFrom(target, `198.51.100.${n}`, user.login, user.password)).status);
      }
      if (separate) assert.deepEqual([...new Set(statuses)], [200], `statuses: ${statuses}`);
      else assert.ok(statuses.includes(429), `a forged X-Forwarded-For escaped the limit: ${statuses}`);
    }
  });

  it('locks a login guessed from many addresses, and says for how long', async () => {
    const victim = await registerUser(server);
    let limited = null;
    for (let n = 1; n <= ATTEMPT_CAP && !limited; n += 1) {
      const res = await signInFrom(server, `192.0.2.${n}`, victim.login, `wrong password ${n}`);
      if (res.status === 429) limited = res;
      else assertRefused(res, 401);
    }
    assert.ok(limited, `no 429 after ${ATTEMPT_CAP} failures from as many addresses`);
    assertRefused(limited, 429);
    // The lock lasts a quarter of an hour; the header says so instead of a minute.
    const retryAfter = Number(limited.headers.get('retry-after'));
    assert.ok(retryAfter > 60 && retryAfter <= 900, `Retry-After ${retryAfter}`);
    // Even the right password from yet another address waits, and open sessions go on.
    assertRefused(await signInFrom(server, '192.0.2.200', victim.login, victim.password), 429);
    assertOk(await api(server, 'GET', '/api/auth/me', { token: victim.token }));
  });
});

describe('password hashing under load', { skip, timeout: 120_000 }, () => {
  let server;
  // The real hashing cost: each check takes a noticeable share of a core.
  before(async () => { server = await startServer({ extraArgs: ['--rate-limit-scale', '0'] }); });
  after(() => server?.stop());

  it('answers a flood of sign-ins early with 503 while other requests go on', async () => {
    const user = await registerUser(server, { timeoutMs: 30000 });
    const logins = Array.from({ length: 60 }, (_, n) => api(server, 'POST', '/api/auth/login', {
      body: { login: user.login, password: `wrong password ${n}` }, timeoutMs: 60000,
    }).then((res) => ({ res, at: Date.now() })));
    const me = api(server, 'GET', '/api/auth/me', { token: user.token }).then((res) => ({ res, at: Date.now() }));
    const [answers, mine] = await Promise.all([Promise.all(logins), me]);

    assertOk(mine.res);
    const busy = answers.filter((a) => a.res.status === 503);
    assert.ok(busy.length > 0, 'no sign-in was turned away');
    for (const { res } of busy) {
      assertRefused(res, 503);
      assert.ok(Number(res.headers.get('retry-after')) > 0, 'a 503 without Retry-After');
    }
    for (const { res } of answers.filter((a) => a.res.status !== 503)) assertRefused(res, 401);
    // Nothing waited behind the hashing queue: the plain request came back before it drained.
    assert.ok(mine.at <= Math.max(...answers.map((a) => a.at)), 'GET /api/auth/me waited for the sign-ins');
  });
});

describe('what a pending request shows', { skip, timeout: 90_000 }, () => {
  let server;
  before(async () => { server = await startTestServer(); });
  after(() => server?.stop());

  it('shows presence, activity and the avatar to friends only', async () => {
    const avatar = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
    const [target, asker] = await Promise.all([registerUser(server), registerUser(server)]);
    const storedAvatar = assertOk(await api(server, 'PATCH', '/api/auth/profile', {
      token: target.token, body: { avatar, activityType: 'playing', activityText: 'шахматы', about: 'о себе' },
    })).user.avatar;
    const online = await openSocket(server, target.token);
    assertOk(await api(server, 'POST', '/api/friends/request', { token: asker.token, body: { friendCode: target.user.friendCode } }));
    const view = async (viewer, other) => assertOk(await api(server, 'GET', `/api/users/${other.user.id}/profile`, { token: viewer.token })).profile;

    for (const [viewer, other, friendship] of [[asker, target, 'outgoing'], [target, asker, 'incoming']]) {
      const seen = await view(viewer, other);
      assert.equal(seen.friendship, friendship);
      assert.equal(seen.avatar, '');
      assert.equal(seen.activityType, '');
      assert.equal(seen.activityText, '');
      assert.equal(seen.online, false);
    }
    const pending = await view(asker, target);
    assert.equal(pending.nickname, target.nickname);
    assert.equal(pending.about, 'о себе');

    const incoming = assertOk(await api(server, 'GET', '/api/social', { token: target.token })).friends.incoming[0];
    assertOk(await api(server, 'POST', `/api/friends/requests/${incoming.requestId}/respond`, { token: target.token, body: { accept: true } }));
    const friend = await view(asker, target);
    await assertServesPicture(server, friend.avatar, avatar);
    assert.equal(friend.avatar, storedAvatar);
    assert.equal(friend.activityText, 'шахматы');
    assert.equal(friend.online, true);
    await online.close();
  });
});
