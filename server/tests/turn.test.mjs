// ICE servers for voice: GET /api/turn hands out the configured STUN and TURN addresses with a
// time-limited credential in the TURN server's shared-secret scheme, which a real coturn accepts
// until it expires, and only to a user who sits in a voice channel.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHmac } from 'node:crypto';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  startServer, startTestServer, api, assertOk, assertRefused, activateAdmin, sleep, binaryMissingReason, openSocket,
} from './lib/fixtures.mjs';
import { serverBinary } from '../../tests/support/server.mjs';
import { tryAllocate, holdAllocation } from './lib/turn-client.mjs';
import { voiceGuild, joinVoice, switchVoice } from './lib/voice.mjs';
import { createGuild } from './lib/community.mjs';

const skip = binaryMissingReason();
const coturnHelper = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../scripts/lib/coturn.sh');
const hasTurnserver = spawnSync('sh', ['-c', 'command -v turnserver']).status === 0;

// What coturn computes for a time-limited user name under its static secret.
const expectedCredential = (secret, username) => createHmac('sha1', secret).update(username).digest('base64');
const turnEntry = (reply) => reply.iceServers.find((s) => s.urls.some((u) => u.startsWith('turn:')));

describe('GET /api/turn without TURN settings', { skip, timeout: 60_000 }, () => {
  let server;
  before(async () => { server = await startTestServer({ admins: [{ login: 'turnadmin' }] }); });
  after(() => server?.stop());

  it('returns an empty list to a user in voice', async () => {
    const { users: [user], voice } = await voiceGuild(server, 'Тихоня');
    await joinVoice(user, voice.id);
    assert.deepEqual(assertOk(await api(server, 'GET', '/api/turn', { token: user.token })), { iceServers: [] });
    user.socket.close();
  });

  it('refuses callers without a session, and accounts that still hold a temporary password', async () => {
    assertRefused(await api(server, 'GET', '/api/turn', {}), 401);
    assertRefused(await api(server, 'GET', '/api/turn', { token: 'x'.repeat(43) }), 401);
    const locked = assertOk(await api(server, 'POST', '/api/auth/login', {
      body: { login: 'turnadmin', password: server.adminPasswords.turnadmin },
    }));
    assertRefused(await api(server, 'GET', '/api/turn', { token: locked.token }), 403, 'Сначала замени временный пароль');
    const admin = await activateAdmin(server, 'turnadmin');
    const socket = await openSocket(server, admin.token);
    const guild = await createGuild(server, admin);
    await joinVoice({ socket }, guild.channels.find((c) => c.kind === 'voice').id);
    assertOk(await api(server, 'GET', '/api/turn', { token: admin.token }));
    socket.close();
  });
});

describe('TURN settings at start', { skip, timeout: 60_000 }, () => {
  let dir;
  before(() => {
    dir = mkdtempSync(path.join(tmpdir(), 'murmelo-turn-'));
    writeFileSync(path.join(dir, 'secret'), 'a-long-enough-secret\n');
    writeFileSync(path.join(dir, 'short'), 'short\n');
  });
  after(() => rmSync(dir, { recursive: true, force: true }));

  const refusals = [
    { name: 'an address that is not STUN or TURN', args: ['--turn-url', 'http://127.0.0.1:3478'], says: '--turn-url' },
    { name: 'TURN addresses without a secret', args: ['--turn-url', 'turn:127.0.0.1:3478'], says: '--turn-secret-file' },
    { name: 'a missing secret file', args: ['--turn-url', 'turn:127.0.0.1:3478', '--turn-secret-file', '/nonexistent/secret'], says: 'cannot read TURN secret' },
    { name: 'a secret shorter than 16 characters', args: () => ['--turn-url', 'turn:127.0.0.1:3478', '--turn-secret-file', path.join(dir, 'short')], says: 'at least 16' },
    { name: 'a lifetime of zero', args: () => ['--turn-url', 'turn:127.0.0.1:3478', '--turn-secret-file', path.join(dir, 'secret'), '--turn-ttl', '0'], says: '--turn-ttl' },
  ];
  for (const r of refusals) {
    it(`refuses to start with ${r.name}`, () => {
      const args = typeof r.args === 'function' ? r.args() : r.args;
      const run = spawnSync(serverBinary(), ['serve', '--listen', '127.0.0.1:0', '--data-dir', path.join(dir, 'data'), ...args],
        { encoding: 'utf8', timeout: 10_000 });
      assert.notEqual(run.status, 0, `started anyway: ${run.stdout}`);
      assert.match(run.stderr, new RegExp(r.says.replace(/[-]/g, '\\-')));
      assert.equal(run.stdout.includes('listening'), false);
    });
  }
});

// A TURN server of its own for each group: the addresses need not answer, only the credentials matter.
async function serverWithTurn(dirs, extraArgs = []) {
  const dir = mkdtempSync(path.join(tmpdir(), 'murmelo-turn-'));
  dirs.push(dir);
  writeFileSync(path.join(dir, 'secret'), 'a-long-enough-secret\n');
  return startServer({
    fastPasswords: true,
    extraArgs: ['--turn-url', 'turn:127.0.0.1:3478', '--turn-secret-file', path.join(dir, 'secret'), ...extraArgs],
  });
}

/** A user seated in the voice channel of a guild of their own, on an open socket. */
async function seatedUser(server, nickname) {
  const { users: [user], voice } = await voiceGuild(server, nickname);
  await joinVoice(user, voice.id);
  return user;
}

const askTurn = (server, user) => api(server, 'GET', '/api/turn', { token: user.token });
const expiryOf = (reply) => Number(turnEntry(reply).username.split(':')[0]);

describe('TURN credentials go only to users in voice, for one call', { skip, timeout: 60_000 }, () => {
  const dirs = [];
  let server;
  // No --turn-ttl: the default lifetime.
  before(async () => { server = await serverWithTurn(dirs); });
  after(async () => {
    await server?.stop();
    for (const dir of dirs) rmSync(dir, { recursive: true, force: true });
  });

  it('refuses a user outside voice, answers one seated with a credential for one call, and refuses again after leaving', async () => {
    const { users: [owner, mate], voice } = await voiceGuild(server, 'Хозяйка', 'Гость');
    const outside = await askTurn(server, owner);
    assertRefused(outside, 403);
    assert.match(outside.body.detail, /голосов/);

    await joinVoice(owner, voice.id);
    const before = Math.floor(Date.now() / 1000);
    const reply = assertOk(await askTurn(server, owner));
    const lifetime = expiryOf(reply) - before;
    assert.ok(lifetime >= 30 * 60 && lifetime <= 2 * 3600, `a credential lives ${lifetime} s`);
    assert.equal(turnEntry(reply).username.split(':')[1], String(owner.user.id));
    assertRefused(await askTurn(server, mate), 403, outside.body.detail);

    const left = await switchVoice(owner, 0);
    assert.equal(left.type, 'voice-switched');
    assertRefused(await askTurn(server, owner), 403, outside.body.detail);
    // A closed socket leaves its channel too.
    await joinVoice(mate, voice.id);
    assertOk(await askTurn(server, mate));
    await joinVoice(owner, voice.id);
    mate.socket.close();
    assert.equal((await owner.socket.next('peer-left')).peerId, mate.id);
    assertRefused(await askTurn(server, mate), 403, outside.body.detail);
    owner.socket.close();
  });
});

describe('TURN credential rate', { skip, timeout: 60_000 }, () => {
  const dirs = [];
  let server;
  // Scaled down: one request per user in 10 minutes.
  before(async () => { server = await serverWithTurn(dirs, ['--rate-limit-scale', '0.05']); });
  after(async () => {
    await server?.stop();
    for (const dir of dirs) rmSync(dir, { recursive: true, force: true });
  });

  it('lets a seated user ask once per join, not harvest them', async () => {
    const user = await seatedUser(server, 'Сборщик');
    assertOk(await askTurn(server, user));
    const again = await askTurn(server, user);
    assertRefused(again, 429);
    assert.ok(Number(again.headers.get('retry-after')) > 60);
    user.socket.close();
  });
});

describe('TURN credentials from the server, checked by the real relay', { skip: skip || (!hasTurnserver && 'turnserver (coturn) not installed'), timeout: 90_000 }, () => {
  const TTL = 2;
  let relayDir;
  let relayArgs;
  let secret;
  let port;
  let server;

  before(async () => {
    relayDir = mkdtempSync(path.join(tmpdir(), 'murmelo-coturn-'));
    relayArgs = execFileSync(coturnHelper, ['start', relayDir], { encoding: 'utf8' }).trim().split('\n');
    secret = execFileSync('head', ['-n1', path.join(relayDir, 'turn.secret')], { encoding: 'utf8' }).trim();
    port = Number(/:(\d+)\?transport=udp$/.exec(relayArgs.find((a) => a.includes('transport=udp')))[1]);
    server = await startServer({ fastPasswords: true, extraArgs: [...relayArgs, '--turn-ttl', String(TTL)] });
  });
  after(async () => {
    await server?.stop();
    if (relayDir) {
      execFileSync(coturnHelper, ['stop', relayDir]);
      rmSync(relayDir, { recursive: true, force: true });
    }
  });

  it('hands out STUN and TURN entries whose credential is the HMAC of expiry and user id', async () => {
    const user = await seatedUser(server, 'Первая');
    const before = Math.floor(Date.now() / 1000);
    const reply = assertOk(await api(server, 'GET', '/api/turn', { token: user.token }));
    const after = Math.floor(Date.now() / 1000);
    assert.deepEqual(reply.iceServers[0], { urls: [`stun:127.0.0.1:${port}`] });
    const turn = turnEntry(reply);
    assert.deepEqual(turn.urls, [`turn:127.0.0.1:${port}?transport=udp`, `turn:127.0.0.1:${port}?transport=tcp`]);
    const [expiry, userId] = turn.username.split(':');
    assert.equal(Number(userId), user.user.id);
    assert.ok(Number(expiry) >= before + TTL && Number(expiry) <= after + TTL, `expiry ${expiry} not ${TTL} s ahead`);
    assert.equal(turn.credential, expectedCredential(secret, turn.username));
    assert.equal(JSON.stringify(reply).includes(secret), false, 'the secret itself is handed out');
  });

  // A relay made in time outlives its credential: the call's lifetime need not be covered by it.
  it('is accepted by coturn, a tampered one is not, and past its expiry it makes no new relay while one already made goes on', async () => {
    const user = await seatedUser(server, 'Вторая');
    const { username, credential } = turnEntry(assertOk(await api(server, 'GET', '/api/turn', { token: user.token })));
    const held = await holdAllocation(port, username, credential);
    assert.deepEqual([held.allocated, held.errorCode], [true, 0]);
    const [expiry] = username.split(':');
    const cases = [
      { name: 'another user id under the same credential', username: `${expiry}:${user.user.id + 1}`, credential },
      { name: 'a later expiry under the same credential', username: `${Number(expiry) + 3600}:${user.user.id}`, credential },
      { name: 'a wrong credential', username, credential: expectedCredential('another secret', username) },
    ];
    for (const c of cases) {
      assert.deepEqual(await tryAllocate(port, c.username, c.credential), { allocated: false, errorCode: 401 }, c.name);
    }
    // Past its expiry the same credential is refused; the relay judges that by its own clock, so wait.
    await sleep((Number(expiry) + 1 - Date.now() / 1000) * 1000 + 100);
    assert.deepEqual(await tryAllocate(port, username, credential), { allocated: false, errorCode: 401 });
    try {
      assert.equal(await held.refresh(), true, 'the relay made before the expiry is renewed');
    } finally {
      held.close();
    }
  });
});
