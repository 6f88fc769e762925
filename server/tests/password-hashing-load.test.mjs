// Channel passwords under abuse: Argon2id runs only on the bounded password pool, after the rights and the
// quota are checked, so one account flooding channel creation or password joins cannot hold the workers
// that serve everybody else; and both are rate-limited per user and per address.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import {
  startServer, api, registerUser, openSocket, signIn, assertOk, assertRefused, sleep, binaryMissingReason, RELAXED_LIMITS_ARGS,
} from './lib/fixtures.mjs';
import { createGuild, joinGuild, social } from './lib/community.mjs';
import { connectedUser, createVoiceChannel, switchVoice } from './lib/voice.mjs';

const skip = binaryMissingReason();

const createChannel = (server, user, guildId, body) => api(server, 'POST', `/api/guilds/${guildId}/channels`, {
  token: user.token, body,
});

// CPU ticks the server process has used so far (user plus system), from /proc.
function serverCpuTicks(server) {
  const stat = readFileSync(`/proc/${server.proc.pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return Number(fields[11]) + Number(fields[12]);
}

async function cpuTicksOf(server, work) {
  const before = serverCpuTicks(server);
  const result = await work();
  return { ticks: serverCpuTicks(server) - before, result };
}

// Runs the flood, lets it reach the server, then asks as the victim; the order in which the replies came.
async function victimAmongFlood(flood, victim) {
  const finished = [];
  const pending = flood.map((request, i) => request.then((res) => { finished.push(`flood ${i}`); return res; }));
  await sleep(150);
  const victimReply = await victim();
  finished.push('victim');
  const floodReplies = await Promise.all(pending);
  return { order: finished, victimReply, floodReplies };
}

describe('channel passwords are hashed off the general workers', { skip, timeout: 180_000 }, () => {
  let server;
  // The real hashing cost, and one general worker: any hashing there would hold up everybody else.
  before(async () => { server = await startServer({ extraArgs: [...RELAXED_LIMITS_ARGS, '--workers', '1'] }); });
  after(() => server?.stop());

  it('answers another user while one account floods password channels', async () => {
    const owner = await registerUser(server);
    const victim = await registerUser(server);
    const guild = await createGuild(server, owner);
    const flood = Array.from({ length: 6 }, (_, i) => createChannel(server, owner, guild.id, {
      name: `тайная-${i}`, kind: 'voice', password: `секрет ${i}`,
    }));
    const { order, victimReply, floodReplies } = await victimAmongFlood(flood,
      () => api(server, 'GET', '/api/social', { token: victim.token }));
    assertOk(victimReply);
    for (const res of floodReplies) assertOk(res);
    assert.notEqual(order.at(-1), 'victim', `the victim waited for every hash: ${order.join(', ')}`);
  });

  it('answers another user while one account floods password joins from all its sockets', async () => {
    const owner = await connectedUser(server, 'Хозяин');
    const guild = await createGuild(server, owner);
    const locked = await createVoiceChannel(server, owner, guild.id, 'закрытая', 'верный пароль');
    const guesser = await registerUser(server);
    await joinGuild(server, owner, guild.id, guesser);
    // One session per socket: a second socket on a session replaces the first.
    const sockets = [];
    for (let i = 0; i < 5; i += 1) {
      const session = assertOk(await signIn(server, guesser.login, guesser.password));
      sockets.push({ socket: await openSocket(server, session.token) });
    }
    const victim = await registerUser(server);
    const flood = sockets.map((user, i) => switchVoice(user, locked.id, `догадка ${i}`));
    const { order, victimReply, floodReplies } = await victimAmongFlood(flood,
      () => api(server, 'GET', '/api/social', { token: victim.token }));
    assertOk(victimReply);
    for (const answer of floodReplies) assert.equal(answer.code, 'voice_bad_password', JSON.stringify(answer));
    assert.notEqual(order.at(-1), 'victim', `the victim waited for every check: ${order.join(', ')}`);
    for (const { socket } of sockets) socket.close();
  });

  it('refuses over-quota password channels without hashing them', async () => {
    const owner = await registerUser(server);
    const guild = await createGuild(server, owner);
    const voiceCount = async () => (await social(server, owner)).guilds.guilds.find((g) => g.id === guild.id)
      .channels.filter((c) => c.kind === 'voice').length;
    while (await voiceCount() < 18) {
      assertOk(await createChannel(server, owner, guild.id, { name: `голос-${await voiceCount()}`, kind: 'voice' }));
    }
    // The cost of two real hashes, measured in this run, is the yardstick.
    const hashed = await cpuTicksOf(server, async () => {
      for (const name of ['тайная-1', 'тайная-2']) {
        assertOk(await createChannel(server, owner, guild.id, { name, kind: 'voice', password: 'секрет' }));
      }
    });
    const refused = await cpuTicksOf(server, () => Promise.all(Array.from({ length: 10 }, (_, i) => api(
      server, 'POST', `/api/guilds/${guild.id}/channels`, {
        token: owner.token, body: { name: `лишняя-${i}`, kind: 'voice', password: 'секрет' }, timeoutMs: 60_000,
      }))));
    for (const res of refused.result) assertRefused(res, 403, 'Лимит голосовых каналов: 20');
    assert.ok(refused.ticks < hashed.ticks,
      `10 refusals used ${refused.ticks} CPU ticks, two hashed channels ${hashed.ticks}: the refusals were hashed`);
  });
});

describe('channel creation is rate-limited', { skip, timeout: 120_000 }, () => {
  let server;
  // Scaled down: 12 new channels per user and 24 per address an hour.
  before(async () => { server = await startServer({ fastPasswords: true, extraArgs: ['--rate-limit-scale', '0.2'] }); });
  after(() => server?.stop());

  it('limits new channels per user and then per address', async () => {
    const [first, second, third] = [await registerUser(server), await registerUser(server), await registerUser(server)];
    const guilds = [await createGuild(server, first), await createGuild(server, second), await createGuild(server, third)];
    const attempt = (user, guild, i) => createChannel(server, user, guild.id, { name: `канал-${i}`, kind: 'text' });
    for (let i = 0; i < 12; i += 1) assertOk(await attempt(first, guilds[0], i));
    const limited = await attempt(first, guilds[0], 12);
    assertRefused(limited, 429, 'Слишком много новых каналов. Попробуй позже.');
    assert.ok(Number(limited.headers.get('retry-after')) > 60, 'Retry-After names the hour window');
    for (let i = 0; i < 12; i += 1) assertOk(await attempt(second, guilds[1], i));
    assertRefused(await attempt(third, guilds[2], 0), 429, 'Слишком много новых каналов. Попробуй позже.');
  });
});

describe('wrong channel passwords are limited per address too', { skip, timeout: 120_000 }, () => {
  let server;
  // Scaled down: one wrong password per user and two per address and channel a minute.
  before(async () => { server = await startServer({ fastPasswords: true, extraArgs: ['--rate-limit-scale', '0.2'] }); });
  after(() => server?.stop());

  it('stops a third account from the same address after two others guessed wrong', async () => {
    const owner = await connectedUser(server, 'Хозяйка');
    const guild = await createGuild(server, owner);
    const locked = await createVoiceChannel(server, owner, guild.id, 'закрытая', 'верный пароль');
    const guessers = [];
    for (const name of ['Первый', 'Второй', 'Третий']) guessers.push(await connectedUser(server, name));
    await joinGuild(server, owner, guild.id, ...guessers);
    assert.equal((await switchVoice(guessers[0], locked.id, 'догадка 1')).code, 'voice_bad_password');
    assert.equal((await switchVoice(guessers[0], locked.id, 'догадка 2')).code, 'voice_rate_limited');
    assert.equal((await switchVoice(guessers[1], locked.id, 'догадка 3')).code, 'voice_bad_password');
    assert.equal((await switchVoice(guessers[2], locked.id, 'верный пароль')).code, 'voice_rate_limited');
    for (const user of [owner, ...guessers]) user.socket.close();
  });
});
