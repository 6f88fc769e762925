// A message the server acknowledged survives the server being killed in the
// middle of a burst of sends, and the database stays sound.
import { describe, it, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import path from 'node:path';
import { startTestServer, api, registerUser, assertOk, makeFriends, sleep, binaryMissingReason } from './lib/fixtures.mjs';
import { createGuild, joinGuild, textChannelOf, sendDm, sendToChannel } from './lib/community.mjs';

const skip = binaryMissingReason();
const SENDERS = 6;

function sqlite(dbFile, statement) {
  return execFileSync('sqlite3', [dbFile, statement], { encoding: 'utf8', timeout: 30_000 }).trim();
}

/** Every message text of a history, read page by page. */
async function allTexts(server, user, pathBase) {
  const texts = [];
  let before = 0;
  for (;;) {
    const res = await api(server, 'GET', `${pathBase}?limit=100${before ? `&before=${before}` : ''}`, { token: user.token });
    const page = assertOk(res);
    texts.push(...page.messages.map((m) => m.text));
    if (!page.hasMore) return texts;
    before = page.nextBefore;
  }
}

describe('messages under a crash', { skip, timeout: 120_000 }, () => {
  let server;
  after(() => server?.stop());

  it('keeps every acknowledged message after SIGKILL during a burst, and the database passes its checks', async () => {
    server = await startTestServer();
    const [anna, boris] = await Promise.all([registerUser(server), registerUser(server)]);
    await makeFriends(server, anna, boris);
    const guild = await createGuild(server, anna, 'Надёжный');
    await joinGuild(server, anna, guild.id, boris);
    const channelId = textChannelOf(guild).id;

    const acknowledged = { channel: [], dm: [] };
    let stop = false;
    const sender = async (n) => {
      for (let i = 0; !stop; i += 1) {
        const toChannel = i % 2 === 0;
        const text = `${toChannel ? 'канал' : 'личное'} ${n}-${i}`;
        try {
          const res = toChannel ? await sendToChannel(server, n % 2 ? anna : boris, channelId, { text })
            : await sendDm(server, n % 2 ? anna : boris, n % 2 ? boris : anna, { text });
          if (res.status === 200) acknowledged[toChannel ? 'channel' : 'dm'].push(text);
        } catch {
          return; // the server is gone: this send was never acknowledged
        }
      }
    };
    const burst = Array.from({ length: SENDERS }, (_, n) => sender(n));
    // Kill once both kinds have a few acknowledgements, with the senders still going.
    const deadline = Date.now() + 30_000;
    while ((acknowledged.channel.length < 10 || acknowledged.dm.length < 10) && Date.now() < deadline) await sleep(20);
    server.proc.kill('SIGKILL');
    stop = true;
    await Promise.all(burst);
    assert.ok(acknowledged.channel.length >= 10 && acknowledged.dm.length >= 10,
      `too few sends before the kill: ${acknowledged.channel.length} + ${acknowledged.dm.length}`);

    const dbFile = path.join(server.dataDir, 'murmelo.db');
    assert.equal(sqlite(dbFile, 'PRAGMA integrity_check;'), 'ok');
    for (const table of ['channel_messages_search', 'direct_messages_search']) {
      sqlite(dbFile, `INSERT INTO ${table}(${table}) VALUES('integrity-check');`);
    }

    await server.restart();
    const channelTexts = new Set(await allTexts(server, boris, `/api/channels/${channelId}/messages`));
    const dmTexts = new Set(await allTexts(server, anna, `/api/dm/${boris.user.id}`));
    assert.deepEqual(acknowledged.channel.filter((t) => !channelTexts.has(t)), [], 'acknowledged channel messages lost');
    assert.deepEqual(acknowledged.dm.filter((t) => !dmTexts.has(t)), [], 'acknowledged direct messages lost');
  });
});

// How many times the server syncs a file to disk while `work` runs, counted by strace.
async function syncsDuring(pid, work) {
  const tracer = spawn('strace', ['-f', '-c', '-e', 'trace=fsync,fdatasync', '-p', String(pid)], { stdio: ['ignore', 'ignore', 'pipe'] });
  let output = '';
  tracer.stderr.on('data', (chunk) => { output += chunk; });
  const deadline = Date.now() + 10_000;
  while (!/attached/.test(output) && Date.now() < deadline) await sleep(20);
  assert.match(output, /attached/, `strace did not attach: ${output}`);
  await work();
  const ended = new Promise((resolve) => tracer.once('exit', resolve));
  tracer.kill('SIGINT');
  await ended;
  let syncs = 0;
  for (const match of output.matchAll(/^\s*[\d.]+\s+[\d.]+\s+\d+\s+(\d+)\s+(?:\d+\s+)?(fsync|fdatasync)\s*$/gm)) syncs += Number(match[1]);
  return syncs;
}

const hasStrace = spawnSync('sh', ['-c', 'command -v strace']).status === 0;

describe('messages sent at once', { skip: skip || (!hasStrace && 'strace not installed'), timeout: 120_000 }, () => {
  let server;
  after(() => server?.stop());

  it('share their commits: fewer syncs than messages, each acknowledged one stored', async (t) => {
    server = await startTestServer({ extraArgs: ['--workers', '8'] });
    const [anna, boris] = await Promise.all([registerUser(server), registerUser(server)]);
    const guild = await createGuild(server, anna, 'Быстрый');
    await joinGuild(server, anna, guild.id, boris);
    const channelId = textChannelOf(guild).id;
    const SENDS = 48;
    const texts = Array.from({ length: SENDS }, (_, i) => `вместе ${i}`);
    const syncs = await syncsDuring(server.proc.pid, async () => {
      const replies = await Promise.all(texts.map((text, i) => sendToChannel(server, i % 2 ? anna : boris, channelId, { text })));
      for (const res of replies) assertOk(res);
    });
    t.diagnostic(`${syncs} syncs for ${SENDS} messages sent at once`);
    assert.ok(syncs > 0, 'no sync seen: the messages were not made durable');
    assert.ok(syncs <= SENDS * 0.75, `${syncs} syncs for ${SENDS} messages: each waited for its own`);
    const stored = new Set(await allTexts(server, boris, `/api/channels/${channelId}/messages`));
    assert.deepEqual(texts.filter((text) => !stored.has(text)), []);
  });
});
