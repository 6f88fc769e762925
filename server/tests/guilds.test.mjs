// Guilds and their channels: the records in the snapshot, the quotas, who may
// change what, and who is told about each change.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  startTestServer, api, registerUser, openSocket, assertRefused, assertOk, assertNoPush, isSocialRefresh,
  binaryMissingReason,
} from './lib/fixtures.mjs';
import { social, createGuild, joinGuild, textChannelOf } from './lib/community.mjs';

const skip = binaryMissingReason();

const GUILD_KEYS = ['canManagePublications', 'channelLimits', 'channels', 'coverImage', 'coverTemplate', 'coverText',
  'coverTitle', 'icon', 'id', 'isAdmin', 'isOwner', 'members', 'myRole', 'name', 'ownerId', 'ownerNickname', 'roles',
  'voicePromoButton', 'voicePromoChannelId', 'voicePromoHidden', 'voicePromoText', 'voicePromoTitle'];
const CHANNEL_KEYS = ['canConnect', 'canWrite', 'feedEnabled', 'guildId', 'id', 'kind', 'name', 'protected', 'users',
  'writeMode', 'writerRoleIds'];
const MEMBER_KEYS = ['activityText', 'activityType', 'avatar', 'customRoles', 'friendCode', 'id', 'nickname', 'online',
  'role', 'voiceChannelId'];

const createChannel = (server, user, guildId, body) => api(server, 'POST', `/api/guilds/${guildId}/channels`, {
  token: user.token, body,
});
const guildIn = async (server, user, guildId) => (await social(server, user)).guilds.guilds.find((g) => g.id === guildId);

describe('guild records and quotas', { skip, timeout: 120_000 }, () => {
  let server;
  before(async () => { server = await startTestServer(); });
  after(() => server?.stop());

  it('makes the creator the owner of a guild with one text and one voice channel, in the exact record shape', async () => {
    const owner = await registerUser(server, { nickname: 'Хозяйка' });
    const created = assertOk(await api(server, 'POST', '/api/guilds', { token: owner.token, body: { name: '  Наша компания  ' } }));
    assert.ok(Number.isInteger(created.guild.id) && created.guild.id > 0);
    const guild = await guildIn(server, owner, created.guild.id);
    assert.deepEqual(Object.keys(guild).sort(), GUILD_KEYS);
    assert.deepEqual(created.guild, guild);
    assert.equal(guild.name, 'Наша компания');
    assert.equal(guild.ownerId, owner.user.id);
    assert.equal(guild.ownerNickname, 'Хозяйка');
    assert.equal(guild.isOwner, true);
    assert.equal(guild.isAdmin, false);
    assert.equal(guild.myRole, 'owner');
    assert.deepEqual(guild.channelLimits, { text: 20, voice: 20 });
    assert.deepEqual(guild.channels.map((c) => c.kind), ['text', 'voice']);
    for (const channel of guild.channels) {
      assert.deepEqual(Object.keys(channel).sort(), CHANNEL_KEYS);
      assert.equal(channel.guildId, guild.id);
      assert.equal(channel.protected, false);
    }
    assert.equal(guild.members.length, 1);
    assert.deepEqual(Object.keys(guild.members[0]).sort(), MEMBER_KEYS);
    assert.equal(guild.members[0].role, 'owner');
    assert.equal(guild.members[0].friendCode, owner.user.friendCode);
  });

  it('lets an account own five guilds and refuses the sixth, and the snapshot says so', async () => {
    const owner = await registerUser(server);
    for (let i = 1; i <= 5; i += 1) {
      const { guilds } = await social(server, owner);
      assert.equal(guilds.ownedCount, i - 1);
      assert.equal(guilds.canCreate, true);
      assertOk(await api(server, 'POST', '/api/guilds', { token: owner.token, body: { name: `Сервер ${i}` } }));
    }
    assertRefused(await api(server, 'POST', '/api/guilds', { token: owner.token, body: { name: 'Шестой' } }), 403,
      'Можно владеть максимум 5 серверами');
    const { guilds } = await social(server, owner);
    assert.deepEqual({ canCreate: guilds.canCreate, ownedCount: guilds.ownedCount, createLimit: guilds.createLimit },
      { canCreate: false, ownedCount: 5, createLimit: 5 });
    assert.equal(guilds.guilds.length, 5);
  });

  it('stops at twenty channels of a kind while the other kind stays open', async () => {
    const owner = await registerUser(server);
    const guild = await createGuild(server, owner);
    // One text and one voice channel come with the guild.
    for (let i = 2; i <= 20; i += 1) assertOk(await createChannel(server, owner, guild.id, { name: `текст-${i}`, kind: 'text', password: '' }));
    assertRefused(await createChannel(server, owner, guild.id, { name: 'лишний', kind: 'text', password: '' }), 403,
      'Лимит текстовых каналов: 20');
    assertOk(await createChannel(server, owner, guild.id, { name: 'голос-2', kind: 'voice', password: '' }));
    const after = await guildIn(server, owner, guild.id);
    assert.equal(after.channels.filter((c) => c.kind === 'text').length, 20);
    assert.equal(after.channels.filter((c) => c.kind === 'voice').length, 2);
    // Display order is creation order within the guild.
    assert.deepEqual(after.channels.slice(-2).map((c) => c.name), ['текст-20', 'голос-2']);
  });

  it('refuses bad guild and channel input with Russian texts and changes nothing', async () => {
    const owner = await registerUser(server);
    const guild = await createGuild(server, owner);
    for (const [body, detail] of [
      [{ name: 'Я' }, 'Название слишком короткое'],
      [{ name: '   ' }, 'Название слишком короткое'],
      [{}, 'Название слишком короткое'],
      [{ name: 'ю'.repeat(49) }, undefined],
    ]) {
      assertRefused(await api(server, 'POST', '/api/guilds', { token: owner.token, body }), 400, detail);
    }
    assertOk(await api(server, 'POST', '/api/guilds', { token: owner.token, body: { name: 'ю'.repeat(48) } }));
    for (const [body, detail] of [
      [{ name: '', kind: 'text', password: '' }, 'Введи название канала'],
      [{ name: 'ы'.repeat(33), kind: 'text', password: '' }, undefined],
      [{ name: 'канал', kind: 'stage', password: '' }, 'Неизвестный тип канала'],
      [{ name: 'канал', password: '' }, 'Неизвестный тип канала'],
      [{ name: 'голос', kind: 'voice', password: 'п'.repeat(65) }, undefined],
    ]) {
      assertRefused(await createChannel(server, owner, guild.id, body), 400, detail);
    }
    assert.equal((await guildIn(server, owner, guild.id)).channels.length, 2);
  });

  it('marks a voice channel with a password as protected and never sends the password; text ignores one', async () => {
    const owner = await registerUser(server);
    const guild = await createGuild(server, owner);
    assertOk(await createChannel(server, owner, guild.id, { name: 'тайная', kind: 'voice', password: 'секрет 42' }));
    assertOk(await createChannel(server, owner, guild.id, { name: 'болталка', kind: 'text', password: 'секрет 42' }));
    const snapshotText = (await api(server, 'GET', '/api/social', { token: owner.token })).text;
    assert.ok(!snapshotText.includes('секрет 42'), 'the password leaked into the snapshot');
    const channels = (await guildIn(server, owner, guild.id)).channels;
    assert.equal(channels.find((c) => c.name === 'тайная').protected, true);
    assert.equal(channels.find((c) => c.name === 'болталка').protected, false);
  });
});

describe('guild changes between owner, member and outsider', { skip, timeout: 120_000 }, () => {
  let server;
  let owner; let member; let outsider;
  let sockets;
  before(async () => {
    server = await startTestServer();
    [owner, member, outsider] = await Promise.all([
      registerUser(server, { nickname: 'Владелец' }), registerUser(server, { nickname: 'Участник' }), registerUser(server),
    ]);
    sockets = {
      owner: await openSocket(server, owner.token),
      member: await openSocket(server, member.token),
      outsider: await openSocket(server, outsider.token),
    };
  });
  after(async () => {
    for (const s of Object.values(sockets || {})) s.close();
    await server?.stop();
  });

  const drain = async () => { for (const s of Object.values(sockets)) { await s.sync(); s.collect(); } };
  const communityPush = isSocialRefresh('community-settings');

  it('tells the members, and only them, about a new channel; a member may not add or delete one', async () => {
    const guild = await createGuild(server, owner);
    await joinGuild(server, owner, guild.id, member);
    const seen = await guildIn(server, member, guild.id);
    assert.equal(seen.myRole, 'member');
    assert.equal(seen.isOwner, false);
    assert.deepEqual(seen.members.map((m) => [m.id, m.role]), [[owner.user.id, 'owner'], [member.user.id, 'member']]);
    await drain();

    assertOk(await createChannel(server, owner, guild.id, { name: 'новости', kind: 'text', password: '' }));
    await sockets.owner.next(communityPush);
    await sockets.member.next(communityPush);
    await assertNoPush(sockets.outsider, () => true, 'push to an outsider');

    assertRefused(await createChannel(server, member, guild.id, { name: 'мой', kind: 'text', password: '' }), 403);
    const channel = (await guildIn(server, owner, guild.id)).channels.find((c) => c.name === 'новости');
    assertRefused(await api(server, 'DELETE', `/api/channels/${channel.id}`, { token: member.token }), 403);
    assertRefused(await api(server, 'DELETE', `/api/channels/${channel.id}`, { token: outsider.token }), 404);
    await drain();
    assertOk(await api(server, 'DELETE', `/api/channels/${channel.id}`, { token: owner.token }));
    await sockets.member.next(communityPush);
    assert.ok(!(await guildIn(server, member, guild.id)).channels.some((c) => c.id === channel.id));
    assertRefused(await api(server, 'GET', `/api/channels/${channel.id}/messages`, { token: owner.token }), 404);
  });

  it('lets a member leave and tells the rest; the owner cannot leave', async () => {
    const guild = await createGuild(server, owner);
    await joinGuild(server, owner, guild.id, member);
    await drain();
    assertRefused(await api(server, 'DELETE', `/api/guilds/${guild.id}/leave`, { token: owner.token }), 400,
      'Владелец не может покинуть свой сервер');
    assertRefused(await api(server, 'DELETE', `/api/guilds/${guild.id}/leave`, { token: outsider.token }), 404);
    assertOk(await api(server, 'DELETE', `/api/guilds/${guild.id}/leave`, { token: member.token }));
    await sockets.owner.next(communityPush);
    await sockets.member.next(communityPush);
    await assertNoPush(sockets.outsider, () => true, 'push to an outsider');
    assert.equal(await guildIn(server, member, guild.id), undefined);
    assert.deepEqual((await guildIn(server, owner, guild.id)).members.map((m) => m.id), [owner.user.id]);
    assertRefused(await api(server, 'GET', `/api/channels/${textChannelOf(guild).id}/messages`, { token: member.token }), 404);
  });

  it('lets only the owner delete the guild, and tells every former member', async () => {
    const guild = await createGuild(server, owner);
    await joinGuild(server, owner, guild.id, member);
    await drain();
    assertRefused(await api(server, 'DELETE', `/api/guilds/${guild.id}`, { token: member.token }), 403);
    assertRefused(await api(server, 'DELETE', `/api/guilds/${guild.id}`, { token: outsider.token }), 404);
    assert.ok(await guildIn(server, member, guild.id), 'a refused delete removed the guild');
    assertOk(await api(server, 'DELETE', `/api/guilds/${guild.id}`, { token: owner.token }));
    await sockets.owner.next(communityPush);
    await sockets.member.next(communityPush);
    await assertNoPush(sockets.outsider, () => true, 'push to an outsider');
    assert.equal(await guildIn(server, member, guild.id), undefined);
    assert.equal(await guildIn(server, owner, guild.id), undefined);
    assertRefused(await api(server, 'DELETE', `/api/guilds/${guild.id}`, { token: owner.token }), 404);
  });

  it('lists guild co-members as online and lets them open each other’s profiles', async () => {
    const guild = await createGuild(server, owner);
    await joinGuild(server, owner, guild.id, member);
    const seen = await guildIn(server, owner, guild.id);
    assert.ok(seen.members.every((m) => m.online === true), JSON.stringify(seen.members));
    assertOk(await api(server, 'GET', `/api/users/${member.user.id}/profile`, { token: owner.token }));
    assertRefused(await api(server, 'GET', `/api/users/${member.user.id}/profile`, { token: outsider.token }), 404);
  });
});
