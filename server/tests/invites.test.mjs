// Getting into a guild: personal invitations to friends and invite links,
// with the refusals and the pushes each step sends.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  startTestServer, api, registerUser, openSocket, assertRefused, assertOk, makeFriends, assertNoPush, isSocialRefresh,
  binaryMissingReason,
} from './lib/fixtures.mjs';
import { social, createGuild, createLink } from './lib/community.mjs';

const skip = binaryMissingReason();

const invite = (server, from, guildId, friendId) => api(server, 'POST', `/api/guilds/${guildId}/invite`, {
  token: from.token, body: { friendId },
});
const respond = (server, user, inviteId, accept) => api(server, 'POST', `/api/guild-invites/${inviteId}/respond`, {
  token: user.token, body: { accept },
});
const join = (server, user, code) => api(server, 'POST', `/api/invite-links/${encodeURIComponent(code)}/join`, { token: user.token });
const links = async (server, user, guildId) => assertOk(await api(server, 'GET', `/api/guilds/${guildId}/invite-links`, { token: user.token })).links;
const memberIds = async (server, user, guildId) => (await social(server, user)).guilds.guilds
  .find((g) => g.id === guildId)?.members.map((m) => m.id) ?? [];

describe('personal invitations', { skip, timeout: 120_000 }, () => {
  let server;
  let owner; let friend; let stranger;
  let sockets;
  before(async () => {
    server = await startTestServer();
    [owner, friend, stranger] = await Promise.all([
      registerUser(server, { nickname: 'Аня' }), registerUser(server, { nickname: 'Боря' }), registerUser(server),
    ]);
    await makeFriends(server, owner, friend);
    sockets = { owner: await openSocket(server, owner.token), friend: await openSocket(server, friend.token),
      stranger: await openSocket(server, stranger.token) };
  });
  after(async () => {
    for (const s of Object.values(sockets || {})) s.close();
    await server?.stop();
  });

  it('invites a friend, who is told, sees the invitation and joins by accepting it', async () => {
    const guild = await createGuild(server, owner, 'Клуб');
    assertOk(await invite(server, owner, guild.id, friend.user.id));
    const push = await sockets.friend.next(isSocialRefresh('guild-invite'));
    assert.equal(push.fromName, 'Аня');
    assert.equal(push.guildName, 'Клуб');
    await assertNoPush(sockets.stranger, () => true, 'push to a stranger');

    const { invites } = (await social(server, friend)).guilds;
    assert.deepEqual(invites.map(({ inviteId: _inviteId, ...rest }) => rest), [{ name: 'Клуб', inviterNickname: 'Аня' }]);
    assertRefused(await invite(server, owner, guild.id, friend.user.id), 409, 'Приглашение уже отправлено');
    // Only the invitee answers.
    assertRefused(await respond(server, stranger, invites[0].inviteId, true), 404);
    assertRefused(await respond(server, owner, invites[0].inviteId, true), 404);
    await sockets.owner.sync();
    sockets.owner.collect();

    assertOk(await respond(server, friend, invites[0].inviteId, true));
    await sockets.owner.next(isSocialRefresh('community-settings'));
    assert.deepEqual(await memberIds(server, owner, guild.id), [owner.user.id, friend.user.id]);
    assert.deepEqual((await social(server, friend)).guilds.invites, []);
    assertRefused(await respond(server, friend, invites[0].inviteId, true), 404);
    assertRefused(await invite(server, owner, guild.id, friend.user.id), 409, 'Уже участник сервера');
  });

  it('drops a declined invitation without joining', async () => {
    const guild = await createGuild(server, owner, 'Второй');
    assertOk(await invite(server, owner, guild.id, friend.user.id));
    const [pending] = (await social(server, friend)).guilds.invites.filter((i) => i.name === 'Второй');
    assertOk(await respond(server, friend, pending.inviteId, false));
    assert.deepEqual(await memberIds(server, owner, guild.id), [owner.user.id]);
    assert.ok(!(await social(server, friend)).guilds.invites.some((i) => i.inviteId === pending.inviteId));
  });

  it('refuses invitations to non-friends, by non-managers and with bad input', async () => {
    const guild = await createGuild(server, owner, 'Третий');
    assertRefused(await invite(server, owner, guild.id, stranger.user.id), 404, 'Пригласить можно только друга');
    assertRefused(await invite(server, owner, guild.id, 99999999), 404, 'Пригласить можно только друга');
    for (const friendId of [undefined, '5', 0, -3, 1.5]) {
      assertRefused(await api(server, 'POST', `/api/guilds/${guild.id}/invite`, { token: owner.token, body: { friendId } }), 400);
    }
    assertRefused(await invite(server, stranger, guild.id, friend.user.id), 404);
    assert.deepEqual((await social(server, stranger)).guilds.invites, []);
  });

  it('answers an invitation to a guild deleted meanwhile with 404', async () => {
    const guild = await createGuild(server, owner, 'Исчезнет');
    assertOk(await invite(server, owner, guild.id, friend.user.id));
    const [pending] = (await social(server, friend)).guilds.invites.filter((i) => i.name === 'Исчезнет');
    assertOk(await api(server, 'DELETE', `/api/guilds/${guild.id}`, { token: owner.token }));
    assertRefused(await respond(server, friend, pending.inviteId, true), 404);
  });
});

describe('invite links', { skip, timeout: 120_000 }, () => {
  let server;
  let owner; let member; let newcomer; let outsider;
  let guild;
  before(async () => {
    server = await startTestServer({ publicUrl: 'https://chat.example.org/' });
    [owner, member, newcomer, outsider] = await Promise.all([registerUser(server), registerUser(server), registerUser(server), registerUser(server)]);
    guild = await createGuild(server, owner, 'По ссылке');
  });
  after(() => server?.stop());

  it('makes a link on the public address that a signed-in user joins by, counting each use', async () => {
    const link = await createLink(server, owner, guild.id);
    assert.deepEqual(Object.keys(link).sort(), ['code', 'expiresAt', 'maxUses', 'revoked', 'url', 'uses']);
    assert.match(link.code, /^[0-9A-Za-z]{16}$/);
    assert.equal(link.url, `https://chat.example.org/invite/${link.code}`);
    assert.deepEqual({ uses: link.uses, maxUses: link.maxUses, expiresAt: link.expiresAt, revoked: link.revoked },
      { uses: 0, maxUses: 0, expiresAt: 0, revoked: false });

    const preview = assertOk(await api(server, 'GET', `/api/invite-links/${link.code}`, { token: member.token }));
    assert.deepEqual(preview, { guild: { id: guild.id, name: 'По ссылке' }, isMember: false });
    assert.deepEqual(assertOk(await join(server, member, link.code)), { guildId: guild.id });
    // Joining again is harmless and not counted.
    assertOk(await join(server, member, link.code));
    assert.deepEqual(await memberIds(server, owner, guild.id), [owner.user.id, member.user.id]);
    const listed = (await links(server, owner, guild.id)).find((l) => l.code === link.code);
    assert.equal(listed.uses, 1);
  });

  it('refuses a revoked, an exhausted and an unknown link alike', async () => {
    const revoked = await createLink(server, owner, guild.id);
    const limited = await createLink(server, owner, guild.id, { expiresHours: 0, maxUses: 1 });
    assertOk(await api(server, 'DELETE', `/api/guilds/${guild.id}/invite-links/${revoked.code}`, { token: owner.token }));
    assertOk(await join(server, newcomer, limited.code));
    for (const code of [revoked.code, limited.code, 'A'.repeat(16), 'short', '../../x']) {
      assertRefused(await join(server, outsider, code), 404, 'Ссылка-приглашение недействительна');
      assertRefused(await api(server, 'GET', `/api/invite-links/${encodeURIComponent(code)}`, { token: outsider.token }), 404);
    }
    assert.ok(!(await memberIds(server, owner, guild.id)).includes(outsider.user.id));
    const listed = await links(server, owner, guild.id);
    assert.equal(listed.find((l) => l.code === revoked.code).revoked, true);
    assert.equal(listed.find((l) => l.code === limited.code).uses, 1);
    // Newest first.
    assert.equal(listed[0].code, limited.code);
  });

  it('keeps links to managers of their own guild', async () => {
    const link = await createLink(server, owner, guild.id);
    const other = await createGuild(server, outsider, 'Чужой');
    for (const user of [member, outsider]) {
      assertRefused(await api(server, 'GET', `/api/guilds/${guild.id}/invite-links`, { token: user.token }),
        user === member ? 403 : 404);
    }
    // A code of this guild cannot be revoked through another guild.
    assertRefused(await api(server, 'DELETE', `/api/guilds/${other.id}/invite-links/${link.code}`, { token: outsider.token }), 404);
    assert.equal((await links(server, owner, guild.id)).find((l) => l.code === link.code).revoked, false);
  });

  it('checks the expiry and use limit it is given', async () => {
    const timed = await createLink(server, owner, guild.id, { expiresHours: 2, maxUses: 3 });
    assert.ok(Math.abs(timed.expiresAt - (Date.now() + 2 * 3600_000)) < 60_000, `expiresAt ${timed.expiresAt}`);
    assert.equal(timed.maxUses, 3);
    for (const body of [{ expiresHours: -1, maxUses: 0 }, { expiresHours: 8761, maxUses: 0 }, { expiresHours: 0, maxUses: 10001 },
      { expiresHours: 'never', maxUses: 0 }, { expiresHours: 1.5, maxUses: 0 }]) {
      assertRefused(await api(server, 'POST', `/api/guilds/${guild.id}/invite-links`, { token: owner.token, body }), 400);
    }
  });
});
