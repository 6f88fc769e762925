// User administration: the list, password reset, ending sessions, admin rights.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  startTestServer, api, registerUser, openSocket, signIn, assertRefused, assertOk,
  activateAdmin, awaitPushUntil, makeFriends, isSocialRefresh, binaryMissingReason,
} from './lib/fixtures.mjs';

const skip = binaryMissingReason();
const ADMIN_RECORD_FIELDS = ['activeSessions', 'createdAt', 'id', 'isAdmin', 'lastLoginAt', 'login',
  'mustChangePassword', 'nickname', 'online', 'self'];

describe('user administration', { skip, timeout: 90_000 }, () => {
  let server;
  let admin;
  before(async () => {
    server = await startTestServer({ admins: [{ login: 'chief', nickname: 'Шеф' }] });
    admin = await activateAdmin(server, 'chief');
  });
  after(() => server?.stop());

  const listUsers = async (token = admin.token) => assertOk(await api(server, 'GET', '/api/admin/users', { token })).users;
  const recordOf = async (user) => (await listUsers()).find((u) => u.id === user.user.id);

  it('lists every account with its state and no secrets', async () => {
    const user = await registerUser(server, { nickname: 'Обычный' });
    const second = assertOk(await signIn(server, user.login, user.password));
    const socket = await openSocket(server, second.token);

    const users = await listUsers();
    const own = users.find((u) => u.login === 'chief');
    const listed = users.find((u) => u.id === user.user.id);
    assert.deepEqual(Object.keys(listed).sort(), ADMIN_RECORD_FIELDS);
    assert.equal(own.self, true);
    assert.equal(own.isAdmin, true);
    assert.equal(listed.self, false);
    assert.equal(listed.login, user.login);
    assert.equal(listed.nickname, 'Обычный');
    assert.equal(listed.isAdmin, false);
    assert.equal(listed.online, true);
    assert.equal(listed.mustChangePassword, false);
    assert.equal(listed.activeSessions, 2);
    const nowSeconds = Date.now() / 1000;
    assert.ok(Math.abs(listed.createdAt - nowSeconds) < 3600, `createdAt ${listed.createdAt} is not in seconds`);
    assert.ok(listed.lastLoginAt === 0 || Math.abs(listed.lastLoginAt - nowSeconds) < 3600, `lastLoginAt ${listed.lastLoginAt}`);
    assert.ok(!/password"|hash|token|salt/i.test(JSON.stringify(users).replace(/mustChangePassword/g, '')), 'secrets in the list');

    await socket.close();
    assert.equal((await recordOf(user)).online, false);
  });

  it('ending all sessions refuses the tokens and closes every socket after telling it', async () => {
    const user = await registerUser(server);
    const second = assertOk(await signIn(server, user.login, user.password));
    const sockets = [await openSocket(server, user.token), await openSocket(server, second.token)];

    assertOk(await api(server, 'POST', `/api/admin/users/${user.user.id}/revoke-sessions`, { token: admin.token }));
    for (const socket of sockets) {
      const revoked = await socket.next('account-session-revoked');
      if (revoked.message !== undefined) assert.equal(typeof revoked.message, 'string');
      assert.equal((await socket.nextClose()).code, 4401);
    }
    for (const token of [user.token, second.token]) {
      assertRefused(await api(server, 'GET', '/api/auth/me', { token }), 401);
    }
    assert.equal((await recordOf(user)).activeSessions, 0);
    assertOk(await signIn(server, user.login, user.password));
  });

  it('ending the sessions of an online user tells the friends that the user went offline', async () => {
    const [user, friend] = await Promise.all([registerUser(server), registerUser(server)]);
    await makeFriends(server, user, friend);
    const friendSocket = await openSocket(server, friend.token);
    const userSocket = await openSocket(server, user.token);
    const userOnline = async () => assertOk(await api(server, 'GET', '/api/social', { token: friend.token }))
      .friends.friends.find((f) => f.id === user.user.id).online;
    await awaitPushUntil(friendSocket, isSocialRefresh('presence'), userOnline);

    assertOk(await api(server, 'POST', `/api/admin/users/${user.user.id}/revoke-sessions`, { token: admin.token }));
    assert.equal((await userSocket.nextClose()).code, 4401);
    await awaitPushUntil(friendSocket, isSocialRefresh('presence'), async () => !(await userOnline()));
    assert.equal((await recordOf(user)).online, false);
    await friendSocket.close();
  });

  it('a password reset returns a temporary password once and forces a change at the next sign-in', async () => {
    const user = await registerUser(server);
    const socket = await openSocket(server, user.token);

    const reset = assertOk(await api(server, 'POST', `/api/admin/users/${user.user.id}/reset-password`, { token: admin.token }));
    assert.equal(typeof reset.temporaryPassword, 'string');
    assert.ok(reset.temporaryPassword.length >= 12, 'temporary password too short');
    await socket.next('account-session-revoked');
    assert.equal((await socket.nextClose()).code, 4401);
    assertRefused(await api(server, 'GET', '/api/auth/me', { token: user.token }), 401);

    const old = await signIn(server, user.login, user.password);
    assert.ok(old.status >= 400 && old.status < 500, `the old password still signs in: HTTP ${old.status}`);
    const temporary = assertOk(await signIn(server, user.login, reset.temporaryPassword));
    assert.equal(temporary.user.mustChangePassword, true);
    assert.equal((await recordOf(user)).mustChangePassword, true);
    assert.ok(!JSON.stringify(await listUsers()).includes(reset.temporaryPassword), 'the temporary password is shown again');

    // A second reset replaces the first temporary password.
    const again = assertOk(await api(server, 'POST', `/api/admin/users/${user.user.id}/reset-password`, { token: admin.token }));
    assert.notEqual(again.temporaryPassword, reset.temporaryPassword);
    assertRefused(await api(server, 'GET', '/api/auth/me', { token: temporary.token }), 401);
    const fresh = assertOk(await signIn(server, user.login, again.temporaryPassword));
    const changed = assertOk(await api(server, 'PATCH', '/api/auth/password', {
      token: fresh.token, body: { newPassword: 'after the reset 1' },
    }));
    assert.equal(changed.user.mustChangePassword, false);
    assertOk(await signIn(server, user.login, 'after the reset 1'));
  });

  it('grants and revokes admin rights, telling the target and applying at once', async () => {
    const user = await registerUser(server);
    const socket = await openSocket(server, user.token);
    assertRefused(await api(server, 'GET', '/api/admin/users', { token: user.token }), 403);

    assertOk(await api(server, 'PATCH', `/api/admin/users/${user.user.id}/role`, { token: admin.token, body: { isAdmin: true } }));
    const granted = await socket.next('account-profile');
    assert.equal(granted.account.isAdmin, true);
    assert.equal(granted.account.id, user.user.id);
    assert.equal(assertOk(await api(server, 'GET', '/api/auth/me', { token: user.token })).user.isAdmin, true);
    await listUsers(user.token);

    // The new admin acts at once; an account demoted by it loses the rights at once.
    const other = await registerUser(server);
    assertOk(await api(server, 'PATCH', `/api/admin/users/${other.user.id}/role`, { token: user.token, body: { isAdmin: true } }));
    assertOk(await api(server, 'PATCH', `/api/admin/users/${other.user.id}/role`, { token: user.token, body: { isAdmin: false } }));
    assertRefused(await api(server, 'GET', '/api/admin/users', { token: other.token }), 403);

    assertOk(await api(server, 'PATCH', `/api/admin/users/${user.user.id}/role`, { token: admin.token, body: { isAdmin: false } }));
    await awaitPushUntil(socket, 'account-profile', async () => !(await api(server, 'GET', '/api/auth/me', { token: user.token })).body.user.isAdmin);
    assertRefused(await api(server, 'GET', '/api/admin/users', { token: user.token }), 403);
    assertRefused(await api(server, 'POST', `/api/admin/users/${other.user.id}/revoke-sessions`, { token: user.token }), 403);
    await socket.close();
  });

  it('refuses every action on the own account and keeps the rights', async () => {
    const id = (await listUsers()).find((u) => u.self).id;
    for (const [method, path, body] of [
      ['PATCH', `/api/admin/users/${id}/role`, { isAdmin: false }],
      ['POST', `/api/admin/users/${id}/revoke-sessions`],
      ['POST', `/api/admin/users/${id}/reset-password`],
    ]) {
      assertRefused(await api(server, method, path, { token: admin.token, body }), 400, 'Нельзя изменить собственный аккаунт');
    }
    const me = assertOk(await api(server, 'GET', '/api/auth/me', { token: admin.token })).user;
    assert.equal(me.isAdmin, true);
    assert.equal(me.mustChangePassword, false);
  });

  it('answers 404 for accounts that do not exist', async () => {
    for (const [method, path, body] of [
      ['PATCH', '/api/admin/users/987654/role', { isAdmin: true }],
      ['POST', '/api/admin/users/987654/revoke-sessions'],
      ['POST', '/api/admin/users/987654/reset-password'],
    ]) {
      assertRefused(await api(server, method, path, { token: admin.token, body }), 404);
    }
  });
});
