// Rate-limit windows are opened only by what they limit: a registration that could succeed, a relay from
// a sender seated in voice. Anything else leaves nothing behind to fill the limiter or the sender's allowance.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  startServer, api, registerUser, openSocket, uniqueLogin, assertOk, assertRefused, binaryMissingReason,
} from './lib/fixtures.mjs';
import { createGuild, joinGuild } from './lib/community.mjs';
import { joinVoice } from './lib/voice.mjs';

const skip = binaryMissingReason();

const register = (server, login) => api(server, 'POST', '/api/auth/register', {
  body: { login, nickname: `Ник ${login}`, password: 'password 123' },
});

// Scaled down: 2 registrations per address an hour, 30 relayed frames per sender in 3 s.
const startScaledServer = () => startServer({ fastPasswords: true, extraArgs: ['--rate-limit-scale', '0.1'] });

describe('registration windows', { skip, timeout: 60_000 }, () => {
  let server;
  before(async () => { server = await startScaledServer(); });
  after(() => server?.stop());

  it('counts only registrations that could succeed', async () => {
    const login = uniqueLogin();
    assertOk(await register(server, login));
    for (let i = 0; i < 3; i += 1) assertRefused(await register(server, login), 409, 'Этот логин уже занят');
    assertOk(await register(server, uniqueLogin()));
    assertRefused(await register(server, uniqueLogin()), 429, 'Слишком много регистраций. Попробуй позже.');
  });
});

describe('relay windows', { skip, timeout: 60_000 }, () => {
  let server;
  before(async () => { server = await startScaledServer(); });
  after(() => server?.stop());

  it('gives a sender its relay allowance only once it sits in voice', async () => {
    const [first, second] = [await registerUser(server), await registerUser(server)];
    const guild = await createGuild(server, first);
    await joinGuild(server, first, guild.id, second);
    const voice = guild.channels.find((c) => c.kind === 'voice');
    const sender = { socket: await openSocket(server, first.token) };
    const receiver = { socket: await openSocket(server, second.token) };
    const receiverId = receiver.socket.welcome.self.id;
    const offer = { type: 'offer', target: receiverId, payload: { type: 'offer', sdp: 'v=0\r\n' } };
    // Outside voice these reach nobody, and must not use up the allowance either.
    for (let i = 0; i < 40; i += 1) sender.socket.send(offer);
    await sender.socket.sync();
    await joinVoice(receiver, voice.id);
    await joinVoice(sender, voice.id);
    sender.socket.send(offer);
    assert.equal((await receiver.socket.next('offer')).from, sender.socket.welcome.self.id);
    sender.socket.close();
    receiver.socket.close();
  });
});
