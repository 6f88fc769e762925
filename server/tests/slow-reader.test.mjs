// A client that never reads cannot make the server hold what is sent to it: past a bounded queue a socket
// is closed with 4008 (the client reconnects and reloads), large replies past a budget per address and per
// signed-in user are refused, and the server's memory stays where it was.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { execFileSync, spawnSync } from 'node:child_process';
import { connect } from 'node:net';
import { startTestServer, api, registerUser, assertOk, binaryMissingReason, sleep } from './lib/fixtures.mjs';
import { createGuild, textChannelOf, sendToChannel, joinGuild } from './lib/community.mjs';
import { voiceGuild, joinVoice } from './lib/voice.mjs';

const skip = binaryMissingReason();

const TOO_SLOW = 4008;
const OFFERS = 1200;
// An allowed offer near the 64 KiB limit: 1200 of them are about 72 MB.
const SDP = `v=0\r\ns=-\r\n${'a=x-filler:'.padEnd(60_000, 'f')}\r\n`;

function serverRssBytes(server) {
  const status = readFileSync(`/proc/${server.proc.pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+) kB/.exec(status)[1]) * 1024;
}

describe('a socket that does not read', { skip, timeout: 120_000 }, () => {
  let server;
  before(async () => { server = await startTestServer(); });
  after(() => server?.stop());

  it('is closed with 4008 while its channel mate keeps sending, and server memory stays bounded', async (t) => {
    const { users: [sender, silent], voice } = await voiceGuild(server, 'Болтун', 'Молчун');
    await joinVoice(sender, voice.id);
    await joinVoice(silent, voice.id);
    await sender.socket.next('peer-joined');
    const rssBefore = serverRssBytes(server);
    // Still sending (its keep-alive pings), never reading.
    silent.socket.ws._socket.pause();

    for (let i = 0; i < OFFERS; i += 1) {
      sender.socket.send({ type: 'offer', target: silent.id, payload: { type: 'offer', sdp: SDP } });
    }
    // The ping queues behind every offer: once it is answered, all of them have been relayed.
    await sender.socket.sync(60_000);
    const grown = serverRssBytes(server) - rssBefore;
    t.diagnostic(`server RSS grew ${(grown / 1048576).toFixed(1)} MB while ${OFFERS} offers were relayed`);

    silent.socket.ws._socket.resume();
    const { code } = await silent.socket.nextClose(30_000);
    const received = silent.socket.all.filter((m) => m.type === 'offer').length;
    t.diagnostic(`${received} of ${OFFERS} offers reached the silent socket`);
    assert.equal(code, TOO_SLOW, `closed with ${code} after ${received} offers`);
    assert.ok(received < OFFERS / 2, `${received} of ${OFFERS} offers were held for the silent socket`);
    assert.ok(grown < 32 * 1024 * 1024, `the server grew by ${(grown / 1048576).toFixed(1)} MB for a socket that did not read`);
    // Closed for good: its seat is given up like any closed socket's.
    assert.equal((await sender.socket.next('peer-left', 20_000)).peerId, silent.id);
    sender.socket.close();
  });
});

const hasConvert = spawnSync('sh', ['-c', 'command -v convert']).status === 0;

// A noise picture just under the message limit (about 850 000 characters as a data address).
function largePicture() {
  const bytes = execFileSync('convert', ['-size', '1000x1000', 'xc:', '+noise', 'Random', '-quality', '80', 'jpg:-']);
  return `data:image/jpeg;base64,${bytes.toString('base64')}`;
}

// Sends one request on a raw connection and never reads the reply (until resume()); `forwardedFor`
// names the client when the test's address is a trusted proxy.
function unreadRequest(server, path, token, forwardedFor = '') {
  const socket = connect(server.port, '127.0.0.1');
  const via = forwardedFor ? `X-Forwarded-For: ${forwardedFor}\r\n` : '';
  socket.write(`GET ${path} HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Server-Key: ${server.key}\r\nAuthorization: Bearer ${token}\r\n${via}\r\n`);
  socket.pause();
  let head = '';
  const status = new Promise((resolve) => {
    socket.on('data', (chunk) => {
      if (!head.includes('\r\n')) head += chunk.toString('latin1', 0, 64);
      const match = /^HTTP\/1\.1 (\d{3})/.exec(head);
      if (match) { resolve(Number(match[1])); socket.destroy(); }
    });
    socket.on('close', () => resolve(0));
  });
  return { resume: () => { socket.resume(); return status; } };
}

// 32 MiB per address and per user: a page more than fits once the budget is nearly spent, no more.
const heldAtMost = (pageBytes) => Math.floor(32 * 1048576 / pageBytes) + 1;

describe('history replies to clients that do not read them', { skip: skip || (!hasConvert && 'ImageMagick convert not installed'), timeout: 180_000 }, () => {
  let server;
  let owner;
  let reader;
  let path;
  let pageBytes;
  // The test's address is a trusted proxy: requests naming another client count for that client.
  before(async () => {
    server = await startTestServer({ extraArgs: ['--trusted-proxy', '127.0.0.1'] });
    owner = await registerUser(server);
    reader = await registerUser(server);
    const guild = await createGuild(server, owner);
    await joinGuild(server, owner, guild.id, reader);
    const channel = textChannelOf(guild);
    const picture = largePicture();
    for (let i = 0; i < 9; i += 1) assertOk(await sendToChannel(server, owner, channel.id, { image: picture }));
    path = `/api/channels/${channel.id}/messages`;
    pageBytes = (await api(server, 'GET', path, { token: owner.token })).text.length;
    // Smaller pages would pass through the sockets' own buffers and prove nothing.
    assert.ok(pageBytes > 2 * 1048576, `a history page of ${pageBytes} bytes is too small to hold the budget`);
  });
  after(() => server?.stop());

  // Every reply has been built and handed to its socket once the server answers a reading client again;
  // somebody else, from another address, is served as usual meanwhile.
  async function othersServed() {
    for (let i = 0; i < 3; i += 1) {
      assertOk(await api(server, 'GET', path, { token: reader.token, headers: { 'X-Forwarded-For': '10.0.0.9' }, timeoutMs: 60_000 }));
    }
  }

  it('hold a bounded amount of memory per address, and the rest are refused with 503', async (t) => {
    const rssBefore = serverRssBytes(server);
    const CLIENTS = 24;
    const unread = Array.from({ length: CLIENTS }, () => unreadRequest(server, path, owner.token));
    await othersServed();
    const grown = serverRssBytes(server) - rssBefore;
    t.diagnostic(`${CLIENTS} unread pages of ${(pageBytes / 1048576).toFixed(1)} MB: the server grew by ${(grown / 1048576).toFixed(1)} MB`);

    const statuses = await Promise.all(unread.map((u) => u.resume()));
    const served = statuses.filter((status) => status === 200).length;
    assert.ok(served <= heldAtMost(pageBytes), `${served} unread pages were held: ${statuses.join(' ')}`);
    assert.equal(served + statuses.filter((status) => status === 503).length, CLIENTS, statuses.join(' '));
    // Loose, as the allocator keeps what the refused replies' neighbours used: less than one copy of each.
    assert.ok(grown < CLIENTS * pageBytes, `the server grew by ${(grown / 1048576).toFixed(1)} MB for replies nobody read`);
  });

  it('hold a bounded amount per user too, however many addresses the user asks from', async () => {
    // Two unread pages per address stay within each address's budget: only the user's own can refuse.
    const ADDRESSES = 12;
    const unread = [];
    for (let i = 1; i <= ADDRESSES; i += 1) {
      for (let j = 0; j < 2; j += 1) unread.push(unreadRequest(server, path, owner.token, `10.0.1.${i}`));
    }
    await othersServed();
    const statuses = await Promise.all(unread.map((u) => u.resume()));
    const served = statuses.filter((status) => status === 200).length;
    assert.ok(2 * pageBytes < 32 * 1048576, 'two pages fit one address\'s budget');
    assert.ok(served <= heldAtMost(pageBytes), `${served} unread pages were held for one user: ${statuses.join(' ')}`);
    assert.equal(served + statuses.filter((status) => status === 503).length, unread.length, statuses.join(' '));
    // Read (or dropped), they are given back: the same user is served again once the server has seen them go.
    let again;
    for (let tries = 0; tries < 50; tries += 1) {
      again = await api(server, 'GET', path, { token: owner.token, headers: { 'X-Forwarded-For': '10.0.1.1' } });
      if (again.status !== 503) break;
      await sleep(100);
    }
    assertOk(again);
  });
});
