// ICE servers for voice: GET /api/turn hands out the configured STUN and TURN addresses with a
// time-limited credential in the TURN server's shared-secret scheme, which a real coturn accepts
// until it expires.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHmac } from 'node:crypto';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  startServer, startTestServer, api, registerUser, assertOk, assertRefused, activateAdmin, sleep, binaryMissingReason,
} from './lib/fixtures.mjs';
import { serverBinary } from '../../tests/support/server.mjs';
import { tryAllocate } from './lib/turn-client.mjs';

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

  it('returns an empty list to a signed-in user', async () => {
    const user = await registerUser(server);
    assert.deepEqual(assertOk(await api(server, 'GET', '/api/turn', { token: user.token })), { iceServers: [] });
  });

  it('refuses callers without a session, and accounts that still hold a temporary password', async () => {
    assertRefused(await api(server, 'GET', '/api/turn', {}), 401);
    assertRefused(await api(server, 'GET', '/api/turn', { token: 'x'.repeat(43) }), 401);
    const locked = assertOk(await api(server, 'POST', '/api/auth/login', {
      body: { login: 'turnadmin', password: server.adminPasswords.turnadmin },
    }));
    assertRefused(await api(server, 'GET', '/api/turn', { token: locked.token }), 403);
    const admin = await activateAdmin(server, 'turnadmin');
    assertOk(await api(server, 'GET', '/api/turn', { token: admin.token }));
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

describe('TURN credential lifetime and rate', { skip, timeout: 60_000 }, () => {
  let dir;
  let server;
  // No --turn-ttl: the default lifetime. Scaled down: one request per user in 10 minutes.
  before(async () => {
    dir = mkdtempSync(path.join(tmpdir(), 'murmelo-turn-'));
    writeFileSync(path.join(dir, 'secret'), 'a-long-enough-secret\n');
    server = await startServer({
      fastPasswords: true,
      extraArgs: ['--turn-url', 'turn:127.0.0.1:3478', '--turn-secret-file', path.join(dir, 'secret'), '--rate-limit-scale', '0.05'],
    });
  });
  after(async () => {
    await server?.stop();
    rmSync(dir, { recursive: true, force: true });
  });

  it('lives a long call and a margin, not a day, and a user cannot harvest them', async () => {
    const user = await registerUser(server);
    const before = Math.floor(Date.now() / 1000);
    const [expiry] = turnEntry(assertOk(await api(server, 'GET', '/api/turn', { token: user.token }))).username.split(':');
    const lifetime = Number(expiry) - before;
    assert.ok(lifetime >= 3600 && lifetime <= 4 * 3600, `a credential lives ${lifetime} s`);
    const again = await api(server, 'GET', '/api/turn', { token: user.token });
    assertRefused(again, 429);
    assert.ok(Number(again.headers.get('retry-after')) > 60);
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
    const user = await registerUser(server);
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

  it('is accepted by coturn, a tampered one is not, and it stops working once expired', async () => {
    const user = await registerUser(server);
    const { username, credential } = turnEntry(assertOk(await api(server, 'GET', '/api/turn', { token: user.token })));
    assert.deepEqual(await tryAllocate(port, username, credential), { allocated: true, errorCode: 0 });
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
  });
});
