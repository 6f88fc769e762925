// Who may enter a protected voice channel and who may disconnect whom: channel passwords (checked
// against the stored hash, never sent back, wrong ones limited) and voice kicks by guild role.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, startTestServer, assertNoPush, binaryMissingReason } from './lib/fixtures.mjs';
import { social } from './lib/community.mjs';
import {
  voiceGuild, createVoiceChannel, switchVoice, joinVoice, setGuildRole, connectedUser,
} from './lib/voice.mjs';

const skip = binaryMissingReason();

const PASSWORD = 'тайна 42';
const BAD_PASSWORD = { type: 'error', code: 'voice_bad_password', message: 'Неверный пароль канала' };
const KICK_FORBIDDEN = { type: 'error', code: 'voice_kick_forbidden', message: 'Недостаточно прав, чтобы отключить этого участника' };
const KICK_NOT_FOUND = { type: 'error', code: 'voice_kick_not_found', message: 'Пользователь уже не в этом голосовом канале' };

describe('voice channel passwords', { skip, timeout: 120_000 }, () => {
  let server;
  before(async () => { server = await startTestServer(); });
  after(() => server?.stop());

  it('lets in only with the right password, owner included, and never sends it back', async () => {
    const { guild, users: [owner, member] } = await voiceGuild(server, 'Хозяин', 'Гость');
    const locked = await createVoiceChannel(server, owner, guild.id, 'Закрытый', PASSWORD);
    assert.equal(locked.protected, true);

    const cases = [
      { name: 'no password field', password: undefined },
      { name: 'an empty password', password: '' },
      { name: 'a wrong password', password: 'тайна 43' },
      { name: 'the password with a trailing space', password: `${PASSWORD} ` },
      { name: 'a password that is not text', password: 42 },
      { name: 'an overlong password', password: 'я'.repeat(5000) },
    ];
    for (const user of [owner, member]) {
      for (const c of cases) assert.deepEqual(await switchVoice(user, locked.id, c.password), BAD_PASSWORD, c.name);
    }
    await assertNoPush(owner.socket, (m) => m.type.startsWith('peer-'), 'peer push after a refused password');

    const entered = await joinVoice(owner, locked.id, PASSWORD);
    assert.equal(entered.channel.protected, true);
    assert.equal((await joinVoice(member, locked.id, PASSWORD)).peers[0].id, owner.id);

    const visible = [JSON.stringify(entered), JSON.stringify(await social(server, member))];
    for (const text of visible) {
      assert.equal(text.includes(PASSWORD), false, 'the password is sent back');
      assert.equal(/argon2|password/i.test(text), false, 'a hash or password field is sent');
    }
  });

  it('ignores a password sent for an open channel', async () => {
    const { users: [owner], voice } = await voiceGuild(server, 'Хозяин');
    assert.equal((await joinVoice(owner, voice.id, 'что угодно')).channel.protected, false);
  });
});

describe('voice channel password attempts', { skip, timeout: 60_000 }, () => {
  let server;
  // The real limits: the shared test server raises them.
  before(async () => { server = await startServer({ fastPasswords: true }); });
  after(() => server?.stop());

  it('refuses even the right password after five wrong ones in a minute', async () => {
    const { guild, users: [owner] } = await voiceGuild(server, 'Хозяин');
    const locked = await createVoiceChannel(server, owner, guild.id, 'Закрытый', PASSWORD);
    for (let i = 0; i < 5; i += 1) assert.deepEqual(await switchVoice(owner, locked.id, `неверно ${i}`), BAD_PASSWORD);
    assert.deepEqual(await switchVoice(owner, locked.id, PASSWORD),
      { type: 'error', code: 'voice_rate_limited', message: 'Слишком много попыток. Подожди минуту.' });
  });
});

describe('voice kicks', { skip, timeout: 120_000 }, () => {
  let server;
  let guild;
  let voice;
  let other;
  const people = {};

  before(async () => {
    server = await startTestServer();
    const made = await voiceGuild(server, 'Владелец', 'Админ 1', 'Админ 2', 'Участник 1', 'Участник 2', 'Соседка');
    ({ guild, voice } = made);
    [people.owner, people.admin1, people.admin2, people.member1, people.member2, people.neighbour] = made.users;
    for (const admin of [people.admin1, people.admin2]) setGuildRole(server, guild.id, admin.user.id, 'admin');
    other = await createVoiceChannel(server, people.owner, guild.id, 'Соседний');
    for (const key of ['owner', 'admin1', 'admin2', 'member1', 'member2']) await joinVoice(people[key], voice.id);
    await joinVoice(people.neighbour, other.id);
  });
  after(() => server?.stop());

  const kick = (kicker, target) => {
    kicker.socket.send({ type: 'kick-voice-user', userId: target.user.id });
    return kicker.socket.next((m) => m.type === 'voice-kick-ok' || m.type === 'error');
  };
  const inVoice = ['owner', 'admin1', 'admin2', 'member1', 'member2'];

  const rights = [
    { kicker: 'owner', target: 'admin1', allowed: true },
    { kicker: 'owner', target: 'member1', allowed: true },
    { kicker: 'admin1', target: 'member1', allowed: true },
    { kicker: 'admin1', target: 'admin2', allowed: false },
    { kicker: 'admin1', target: 'owner', allowed: false },
    { kicker: 'member1', target: 'member2', allowed: false },
    { kicker: 'member1', target: 'admin1', allowed: false },
    { kicker: 'member1', target: 'owner', allowed: false },
    { kicker: 'owner', target: 'owner', allowed: false },
    { kicker: 'admin1', target: 'admin1', allowed: false },
  ];
  for (const { kicker, target, allowed } of rights) {
    it(`${allowed ? 'lets' : 'does not let'} ${kicker} disconnect ${target}`, async () => {
      for (const key of inVoice) people[key].socket.collect();
      const answer = await kick(people[kicker], people[target]);
      if (!allowed) {
        assert.deepEqual(answer, KICK_FORBIDDEN);
        for (const key of inVoice) await assertNoPush(people[key].socket, (m) => m.type === 'peer-left' || m.type === 'voice-kicked');
        return;
      }
      assert.deepEqual(answer, { type: 'voice-kick-ok' });
      assert.deepEqual(await people[target].socket.next('voice-kicked'),
        { type: 'voice-kicked', message: 'Тебя отключили от голосового канала' });
      for (const key of inVoice.filter((k) => k !== target)) {
        assert.equal((await people[key].socket.next('peer-left')).peerId, people[target].id, key);
      }
      await assertNoPush(people.neighbour.socket, (m) => m.type === 'peer-left', 'peer-left in another channel');
      const member = (await social(server, people.owner)).guilds.guilds.find((g) => g.id === guild.id)
        .members.find((m) => m.id === people[target].user.id);
      assert.equal(member.voiceChannelId, 0);
      // A kick only disconnects: the user may come back.
      await joinVoice(people[target], voice.id);
      for (const key of inVoice.filter((k) => k !== target)) await people[key].socket.next('peer-joined');
    });
  }

  it('refuses to kick someone in another channel, someone unknown, or while not in voice', async () => {
    const stranger = await connectedUser(server, 'Чужой');
    const cases = [
      { name: 'a member of another channel', kicker: people.owner, userId: people.neighbour.user.id },
      { name: 'a user outside the guild', kicker: people.owner, userId: stranger.user.id },
      { name: 'a user id that does not exist', kicker: people.owner, userId: 987654321 },
      { name: 'no user id', kicker: people.owner, userId: undefined },
      { name: 'a user id as text', kicker: people.owner, userId: String(people.member1.user.id) },
      { name: 'a kicker in no channel', kicker: stranger, userId: people.member1.user.id },
    ];
    for (const c of cases) {
      c.kicker.socket.send({ type: 'kick-voice-user', userId: c.userId });
      assert.deepEqual(await c.kicker.socket.next('error'), KICK_NOT_FOUND, c.name);
    }
    await assertNoPush(people.neighbour.socket, (m) => m.type === 'voice-kicked', 'a kick across channels');
  });
});
