// Who may call what: every endpoint without the server key, without a
// session, as a non-administrator and under the temporary-password lock;
// and the cross-origin rules for the page.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import {
  startTestServer, api, registerUser, signIn, assertRefused, assertOk, activateAdmin, makeFriends, binaryMissingReason,
} from './lib/fixtures.mjs';
import { social, createGuild, createLink, joinGuild, textChannelOf } from './lib/community.mjs';

const skip = binaryMissingReason();
const APP_ORIGIN = 'murmelo://app';
const EXTRA_ORIGIN = 'http://127.0.0.1:45678';

// `session`: needs a session; `admin`: administrators only; `locked`: refused
// under the temporary-password lock. {target} is another user's id.
const ENDPOINTS = [
  { method: 'POST', path: '/api/auth/login', body: { login: 'someone', password: 'whatever1' } },
  { method: 'POST', path: '/api/auth/register', body: { login: 'someone_new', password: 'whatever1', nickname: 'Кто-то' } },
  { method: 'GET', path: '/api/auth/me', session: true },
  { method: 'POST', path: '/api/auth/logout', session: true },
  { method: 'PATCH', path: '/api/auth/password', session: true, body: { newPassword: 'whatever12' } },
  { method: 'PATCH', path: '/api/auth/profile', session: true, locked: true, body: { nickname: 'Ник', avatar: '', about: '', activityType: '', activityText: '' } },
  { method: 'GET', path: '/api/admin/users', session: true, locked: true, admin: true },
  { method: 'POST', path: '/api/admin/users/{target}/reset-password', session: true, locked: true, admin: true },
  { method: 'POST', path: '/api/admin/users/{target}/revoke-sessions', session: true, locked: true, admin: true },
  { method: 'PATCH', path: '/api/admin/users/{target}/role', session: true, locked: true, admin: true, body: { isAdmin: true } },
  { method: 'GET', path: '/api/users/{target}/profile', session: true, locked: true },
  { method: 'POST', path: '/api/users/{target}/friend-request', session: true, locked: true },
  { method: 'GET', path: '/api/social', session: true, locked: true },
  { method: 'POST', path: '/api/friends/request', session: true, locked: true, body: { friendCode: '123456' } },
  { method: 'POST', path: '/api/friends/requests/1/respond', session: true, locked: true, body: { accept: true } },
  { method: 'DELETE', path: '/api/friends/{target}', session: true, locked: true },
  { method: 'POST', path: '/api/guilds', session: true, locked: true, body: { name: 'Сервер' } },
  { method: 'DELETE', path: '/api/guilds/1', session: true, locked: true },
  { method: 'DELETE', path: '/api/guilds/1/leave', session: true, locked: true },
  { method: 'POST', path: '/api/guilds/1/channels', session: true, locked: true, body: { name: 'канал', kind: 'text', password: '' } },
  { method: 'DELETE', path: '/api/channels/1', session: true, locked: true },
  { method: 'POST', path: '/api/guilds/1/invite', session: true, locked: true, body: { friendId: 1 } },
  { method: 'GET', path: '/api/guilds/1/invite-links', session: true, locked: true },
  { method: 'POST', path: '/api/guilds/1/invite-links', session: true, locked: true, body: { expiresHours: 0, maxUses: 0 } },
  { method: 'DELETE', path: '/api/guilds/1/invite-links/AAAAAAAAAAAAAAAA', session: true, locked: true },
  { method: 'POST', path: '/api/guild-invites/1/respond', session: true, locked: true, body: { accept: true } },
  { method: 'GET', path: '/api/invite-links/AAAAAAAAAAAAAAAA', session: true, locked: true },
  { method: 'POST', path: '/api/invite-links/AAAAAAAAAAAAAAAA/join', session: true, locked: true },
  { method: 'GET', path: '/api/dm/{target}', session: true, locked: true },
  { method: 'POST', path: '/api/dm/{target}', session: true, locked: true, body: { text: 'привет' } },
  { method: 'GET', path: '/api/dm/{target}/search?q=abc', session: true, locked: true },
  { method: 'GET', path: '/api/channels/1/messages', session: true, locked: true },
  { method: 'POST', path: '/api/channels/1/messages', session: true, locked: true, body: { text: 'привет' } },
  { method: 'GET', path: '/api/channels/1/search?q=abc', session: true, locked: true },
];

describe('authorization table', { skip, timeout: 90_000 }, () => {
  let server;
  let admin; let plain; let target; let locked;
  before(async () => {
    server = await startTestServer({ admins: [{ login: 'chief', nickname: 'Шеф' }] });
    admin = await activateAdmin(server, 'chief');
    [plain, target, locked] = await Promise.all([registerUser(server), registerUser(server), registerUser(server)]);
    const reset = assertOk(await api(server, 'POST', `/api/admin/users/${locked.user.id}/reset-password`, { token: admin.token }));
    locked.token = assertOk(await signIn(server, locked.login, reset.temporaryPassword)).token;
  });
  after(() => server?.stop());

  const pathOf = (endpoint) => endpoint.path.replace('{target}', String(target.user.id));
  const call = (endpoint, options) => api(server, endpoint.method, pathOf(endpoint), { body: endpoint.body, ...options });

  for (const endpoint of ENDPOINTS) {
    const name = `${endpoint.method} ${endpoint.path}`;

    it(`${name}: 403 without the server key or with a wrong one, even with a valid session`, async () => {
      for (const key of [null, '', 'f'.repeat(48), 'not-a-key']) {
        assertRefused(await call(endpoint, { key, token: plain.token }), 403);
        assertRefused(await call(endpoint, { key }), 403);
      }
      // The key is exact: the same hex in upper case is another key.
      assertRefused(await call(endpoint, { key: server.key.toUpperCase(), token: plain.token }), 403);
    });

    if (endpoint.session) {
      it(`${name}: 401 without a session or with an unknown one`, async () => {
        assertRefused(await call(endpoint, {}), 401);
        assertRefused(await call(endpoint, { token: 'unknown-session-token' }), 401);
      });
    }

    if (endpoint.admin) {
      it(`${name}: 403 for an account that is not an administrator, with nothing changed`, async () => {
        assertRefused(await call(endpoint, { token: plain.token }), 403);
        const me = assertOk(await api(server, 'GET', '/api/auth/me', { token: target.token })).user;
        assert.equal(me.isAdmin, false);
        assert.equal(me.mustChangePassword, false);
      });
    }

    if (endpoint.locked) {
      it(`${name}: 403 while the account must replace its temporary password`, async () => {
        assertRefused(await call(endpoint, { token: locked.token }), 403);
      });
    }
  }

  it('lets the locked account read itself', async () => {
    assert.equal(assertOk(await api(server, 'GET', '/api/auth/me', { token: locked.token })).user.mustChangePassword, true);
  });
});

// Guild, invitation and message endpoints by role: a stranger, a server
// administrator outside the guild, a plain member (also the owner's friend and
// the addressee of an invitation) and the owner. Each row gets a fresh guild.
// {g} guild, {c} its text channel, {code} an invite link, {i} an invitation to
// the member, {owner} the owner's user id, {friend} a friend of the owner.
const MISSING = 99999999;
const GUILD_RIGHTS = [
  { method: 'DELETE', path: '/api/guilds/{g}', expect: { stranger: 404, admin: 404, member: 403, owner: 200 } },
  { method: 'DELETE', path: '/api/guilds/{g}/leave', expect: { stranger: 404, admin: 404, member: 200, owner: 400 } },
  { method: 'POST', path: '/api/guilds/{g}/channels', body: { name: 'новый', kind: 'text', password: '' }, expect: { stranger: 404, admin: 404, member: 403, owner: 200 } },
  { method: 'DELETE', path: '/api/channels/{c}', expect: { stranger: 404, admin: 404, member: 403, owner: 200 } },
  { method: 'POST', path: '/api/guilds/{g}/invite', body: { friendId: '{friend}' }, expect: { stranger: 404, admin: 404, member: 403, owner: 200 } },
  { method: 'GET', path: '/api/guilds/{g}/invite-links', expect: { stranger: 404, admin: 404, member: 403, owner: 200 } },
  { method: 'POST', path: '/api/guilds/{g}/invite-links', body: { expiresHours: 0, maxUses: 0 }, expect: { stranger: 404, admin: 404, member: 403, owner: 200 } },
  { method: 'DELETE', path: '/api/guilds/{g}/invite-links/{code}', expect: { stranger: 404, admin: 404, member: 403, owner: 200 } },
  { method: 'POST', path: '/api/guild-invites/{i}/respond', body: { accept: true }, expect: { stranger: 404, admin: 404, member: 200, owner: 404 } },
  { method: 'GET', path: '/api/channels/{c}/messages', expect: { stranger: 404, admin: 404, member: 200, owner: 200 } },
  { method: 'POST', path: '/api/channels/{c}/messages', body: { text: 'привет' }, expect: { stranger: 404, admin: 404, member: 200, owner: 200 } },
  { method: 'GET', path: '/api/channels/{c}/search?q=привет', expect: { stranger: 404, admin: 404, member: 200, owner: 200 } },
  { method: 'GET', path: '/api/dm/{owner}', expect: { stranger: 404, admin: 404, member: 200, owner: 400 } },
  { method: 'POST', path: '/api/dm/{owner}', body: { text: 'привет' }, expect: { stranger: 403, admin: 403, member: 200, owner: 400 } },
  { method: 'GET', path: '/api/dm/{owner}/search?q=привет', expect: { stranger: 404, admin: 404, member: 200, owner: 400 } },
  // A link works for whoever holds it.
  { method: 'GET', path: '/api/invite-links/{code}', expect: { stranger: 200, admin: 200, member: 200, owner: 200 } },
  { method: 'POST', path: '/api/guilds', body: { name: 'Ещё один' }, expect: { stranger: 200, admin: 200, member: 200, owner: 200 } },
];
const ROLE_ORDER = ['stranger', 'admin', 'member', 'owner'];

describe('guild, invitation and message rights', { skip, timeout: 180_000 }, () => {
  let server;
  let admin; let stranger;
  before(async () => {
    server = await startTestServer({ admins: [{ login: 'boss', nickname: 'Босс' }] });
    admin = await activateAdmin(server, 'boss');
    stranger = await registerUser(server);
  });
  after(() => server?.stop());

  async function freshGuild() {
    const [owner, member, friend] = await Promise.all([registerUser(server), registerUser(server), registerUser(server)]);
    await makeFriends(server, owner, member);
    await makeFriends(server, owner, friend);
    const guild = await createGuild(server, owner, 'Проверка');
    await joinGuild(server, owner, guild.id, member);
    const link = await createLink(server, owner, guild.id);
    const second = await createGuild(server, owner, 'Второй');
    assertOk(await api(server, 'POST', `/api/guilds/${second.id}/invite`, { token: owner.token, body: { friendId: member.user.id } }));
    const invite = (await social(server, member)).guilds.invites[0];
    const ids = { g: guild.id, c: textChannelOf(guild).id, code: link.code, i: invite.inviteId, owner: owner.user.id, friend: friend.user.id };
    return { owner, member, guild, ids };
  }

  const fill = (text, ids) => text.replace(/\{(\w+)\}/g, (_, key) => String(ids[key]));
  const fillBody = (body, ids) => (body ? JSON.parse(fill(JSON.stringify(body), ids).replace(/"(\d+)"/g, '$1')) : undefined);
  // What the owner sees of the guild, without the presence flags that come and go.
  const fingerprint = async (owner, guildId) => {
    const guild = (await social(server, owner)).guilds.guilds.find((g) => g.id === guildId);
    return JSON.stringify({ channels: guild?.channels, members: guild?.members.map((m) => [m.id, m.role]) });
  };

  for (const row of GUILD_RIGHTS) {
    it(`${row.method} ${row.path}: ${ROLE_ORDER.map((r) => `${r} ${row.expect[r]}`).join(', ')}`, async () => {
      const { owner, member, guild, ids } = await freshGuild();
      const callers = { stranger, admin, member, owner };
      const missingIds = Object.fromEntries(Object.entries(ids).map(([k]) => [k, k === 'code' ? 'B'.repeat(16) : MISSING]));
      const missing = await api(server, row.method, fill(row.path, missingIds), { token: stranger.token, body: fillBody(row.body, ids) });
      for (const role of ROLE_ORDER) {
        const before = await fingerprint(owner, guild.id);
        const res = await api(server, row.method, fill(row.path, ids), { token: callers[role].token, body: fillBody(row.body, ids) });
        const want = row.expect[role];
        if (want >= 400) {
          assertRefused(res, want);
          assert.equal(await fingerprint(owner, guild.id), before, `${role}: a refused call changed the guild`);
          // An outsider's refusal reads exactly like one for something that does not exist.
          if (role === 'stranger' && want === 404) assert.deepEqual([res.status, res.body], [missing.status, missing.body]);
        } else {
          assert.equal(res.status, want, `${role}: HTTP ${res.status} ${res.text}`);
        }
      }
    });
  }
});

/** A raw request, so that the Origin header is sent exactly as a browser would. */
function rawRequest(server, method, path, headers) {
  return new Promise((resolve, reject) => {
    const req = http.request(`${server.url}${path}`, { method, headers, timeout: 5000 }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, text: Buffer.concat(chunks).toString() }));
    });
    req.on('error', reject);
    req.on('timeout', () => req.destroy(new Error('request timed out')));
    req.end();
  });
}

const preflight = (server, path, origin, method = 'POST') => rawRequest(server, 'OPTIONS', path, {
  Origin: origin,
  'Access-Control-Request-Method': method,
  'Access-Control-Request-Headers': 'authorization,content-type,x-server-key',
});

describe('cross-origin requests', { skip, timeout: 90_000 }, () => {
  let server;
  let user;
  before(async () => {
    server = await startTestServer({ allowOrigins: [EXTRA_ORIGIN] });
    user = await registerUser(server);
  });
  after(() => server?.stop());

  for (const origin of [APP_ORIGIN, EXTRA_ORIGIN]) {
    it(`answers preflights from ${origin} without key or session`, async () => {
      for (const [path, method] of [['/api/auth/login', 'POST'], ['/api/admin/users/5/role', 'PATCH'], ['/api/friends/7', 'DELETE'], ['/api/social', 'GET']]) {
        const res = await preflight(server, path, origin, method);
        assert.equal(res.status, 204, `${path}: HTTP ${res.status}`);
        assert.equal(res.headers['access-control-allow-origin'], origin);
        const methods = (res.headers['access-control-allow-methods'] || '').toUpperCase();
        for (const m of ['GET', 'POST', 'PUT', 'PATCH', 'DELETE']) assert.ok(methods.includes(m), `${m} missing from ${methods}`);
        const allowed = (res.headers['access-control-allow-headers'] || '').toLowerCase();
        for (const h of ['authorization', 'content-type', 'x-server-key']) assert.ok(allowed.includes(h), `${h} missing from ${allowed}`);
        assert.ok(Number(res.headers['access-control-max-age']) > 0, 'no Access-Control-Max-Age');
        assert.equal(res.headers['access-control-allow-credentials'], undefined);
      }
    });

    it(`puts the origin ${origin} on real replies, errors included`, async () => {
      const ok = await rawRequest(server, 'GET', '/api/auth/me', {
        Origin: origin, 'X-Server-Key': server.key, Authorization: `Bearer ${user.token}`,
      });
      assert.equal(ok.status, 200);
      assert.equal(ok.headers['access-control-allow-origin'], origin);
      // No key is a stranger (403); a missing or refused session is 401, which signs the client out.
      for (const [headers, status] of [
        [{}, 403], [{ 'X-Server-Key': server.key }, 401], [{ 'X-Server-Key': server.key, Authorization: 'Bearer nope' }, 401],
      ]) {
        const refused = await rawRequest(server, 'GET', '/api/auth/me', { Origin: origin, ...headers });
        assert.equal(refused.status, status, `${JSON.stringify(headers)}: HTTP ${refused.status}`);
        assert.equal(refused.headers['access-control-allow-origin'], origin);
        assert.equal(typeof JSON.parse(refused.text).detail, 'string');
      }
    });
  }

  it('does not allow an origin that is not configured', async () => {
    const evil = 'http://evil.example';
    const pre = await preflight(server, '/api/auth/login', evil);
    assert.notEqual(pre.headers['access-control-allow-origin'], evil);
    assert.notEqual(pre.headers['access-control-allow-origin'], '*');
    const real = await rawRequest(server, 'GET', '/api/auth/me', {
      Origin: evil, 'X-Server-Key': server.key, Authorization: `Bearer ${user.token}`,
    });
    assert.notEqual(real.headers['access-control-allow-origin'], evil);
    assert.notEqual(real.headers['access-control-allow-origin'], '*');
  });
});
