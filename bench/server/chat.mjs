// Chat benchmark, run on demand (also from run.mjs):
//   node bench/server/chat.mjs [--members 1000] [--messages 30] [--history 1000000] [--pages 200]
// Prints, for the Murmelo server and a minimal Node `ws` broadcast server in the
// same run: channel-message fan-out to every member (send -> delivery), history
// pages and search in a channel of a million messages against a small channel, and
// history pages whose messages answer others (their quotes read in the same query)
// against pages of plain messages of that channel.
import { execFileSync } from 'node:child_process';
import { performance } from 'node:perf_hooks';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { startServer, api, registerUser } from '../../tests/support/server.mjs';
import { openClients, waitForDelivery } from './lib/clients.mjs';
import { summarize, percentile, fmt, deliveryLatencies } from './lib/stats.mjs';
import { sleep, log, inParallel, ok, spawnBaseline, printTable } from './lib/harness.mjs';

const SETUP_PARALLEL = 3;

// Spaced sends (one at a time, waiting for every delivery) give the latency; a burst of concurrent sends
// gives the throughput in delivered messages per second.
async function fanOut(crowd, send, count) {
  const clients = crowd.clients;
  const triggers = [];
  let activeMs = 0;
  for (let i = 0; i < count; i += 1) {
    const t0 = performance.now();
    triggers.push(t0);
    await send(i);
    if (!(await waitForDelivery(clients, t0, 10000))) log(`round ${i} incomplete`);
    activeMs += Math.max(...clients.map((c) => c.receipts[c.receipts.length - 1])) - t0;
    await sleep(20);
  }
  const spaced = deliveryLatencies(triggers, clients.map((c) => c.receipts));
  const spacedSummary = { ...summarize(spaced.latencies, spaced.latencies.length, activeMs), missing: spaced.missing };
  crowd.reset();
  const start = performance.now();
  await Promise.all(Array.from({ length: count }, (_, i) => send(count + i)));
  const deadline = performance.now() + 15000;
  while (performance.now() < deadline && clients.some((c) => c.receipts.length < count)) await sleep(2);
  const received = clients.reduce((n, c) => n + c.receipts.length, 0);
  const last = Math.max(...clients.map((c) => c.receipts[c.receipts.length - 1] ?? start));
  crowd.reset();
  return { spaced: spacedSummary, burst: { messagesPerSecond: (count / (last - start)) * 1000, deliveries: received, expected: count * clients.length } };
}

async function timeRequests(count, request) {
  const times = [];
  for (let i = 0; i < count; i += 1) {
    const t0 = performance.now();
    await request(i);
    times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  return { p50: percentile(times, 50), p99: percentile(times, 99) };
}

// Written with sqlite3 into the stopped server's database: a million sends through the API would take
// hours. Every 1000th message carries a rare word, every 7th a common one. In the newer half every third
// message answers the message two before it (the reply column the server writes; ids run on from the
// table's sequence, as the server's own inserts would).
function seedChannel(dbFile, channelId, userId, count) {
  const sql = `PRAGMA synchronous=OFF;
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${count}),
  base(b) AS (SELECT COALESCE((SELECT seq FROM sqlite_sequence WHERE name = 'channel_messages'), 0))
INSERT INTO channel_messages (channel_id, from_user, author_name, text, image, created_at_ms, reply_to)
SELECT ${channelId}, ${userId}, 'Заполнитель',
  'сообщение ' || i || CASE WHEN i % 1000 = 0 THEN ' редкостный' WHEN i % 7 = 0 THEN ' встречаемся вечером' ELSE ' обычный текст' END,
  '', 1700000000000 + i, CASE WHEN i > ${count} / 2 AND i % 3 = 0 THEN b + i - 2 ELSE 0 END FROM n, base;
COMMIT;`;
  execFileSync('sqlite3', [dbFile], { input: sql, timeout: 30 * 60_000 });
}

export async function runChatBench({ members = 1000, messages = 30, history = 1_000_000, pages = 200 } = {}) {
  const server = await startServer({ fastPasswords: true, extraArgs: ['--rate-limit-scale', '0', '--max-connections-per-address', '0'] });
  const baseline = await spawnBaseline();
  try {
    log(`chat bench: registering ${members} members...`);
    const users = await inParallel(Array.from({ length: members }), SETUP_PARALLEL, (_, i) => registerUser(server, {
      login: `chat_${i}`, nickname: `Участник ${i}`, password: 'bench password 1', timeoutMs: 60000,
    }));
    const owner = users[0];
    const guildId = ok(await api(server, 'POST', '/api/guilds', { token: owner.token, body: { name: 'Большой сервер' } }), 'guild').guild.id;
    const code = ok(await api(server, 'POST', `/api/guilds/${guildId}/invite-links`, { token: owner.token, body: {} }), 'link').invite.code;
    await inParallel(users.slice(1), SETUP_PARALLEL, (u) => api(server, 'POST', `/api/invite-links/${code}/join`, { token: u.token }).then((r) => ok(r, 'join')));
    const snapshot = ok(await api(server, 'GET', '/api/social', { token: owner.token }), 'social');
    const guild = snapshot.guilds.guilds.find((g) => g.id === guildId);
    const channelId = guild.channels.find((c) => c.kind === 'text').id;
    log(`chat bench: ${guild.members.length} members; opening their sockets...`);

    const crowd = await openClients(server.wsUrl, users.map((u) => ({ type: 'auth', serverKey: server.key, sessionToken: u.token, room: 'main' })), 'guild-message');
    const murmeloFanOut = await fanOut(crowd, (i) => api(server, 'POST', `/api/channels/${channelId}/messages`, {
      token: users[1 + (i % Math.min(50, users.length - 1))].token, body: { text: `сообщение для всех ${i}` },
    }).then((r) => ok(r, 'send')), messages);
    await crowd.close();

    const baseCrowd = await openClients(`${baseline.url.replace('http', 'ws')}/ws`, users.map((_, i) => ({ type: 'auth', serverKey: 'k', sessionToken: `client-${i}`, room: 'main' })), 'guild-message');
    const frame = (i) => JSON.stringify({ type: 'guild-message', message: { id: i, fromUserId: 2, name: 'Участник 1', avatar: '', text: `сообщение для всех ${i}`, imageUrl: '', ts: Date.now(), replyTo: null, reactions: [], sharedPostId: 0, channelId, guildId, guildName: 'Большой сервер', channelName: 'общий' } });
    const baseFanOut = await fanOut(baseCrowd, (i) => fetch(`${baseline.url}/broadcast`, { method: 'POST', body: frame(i) }).then((r) => r.text()), messages);
    await baseCrowd.close();

    log(`chat bench: seeding a channel with ${history} messages...`);
    ok(await api(server, 'POST', `/api/guilds/${guildId}/channels`, { token: owner.token, body: { name: 'малый', kind: 'text', password: '' } }), 'channel');
    const channels = ok(await api(server, 'GET', '/api/social', { token: owner.token }), 'social').guilds.guilds.find((g) => g.id === guildId).channels;
    const smallId = channels.find((c) => c.name === 'малый').id;
    for (let i = 0; i < 150; i += 1) {
      ok(await api(server, 'POST', `/api/channels/${smallId}/messages`, { token: owner.token, body: { text: `сообщение ${i} ${i % 7 === 0 ? 'встречаемся вечером' : 'обычный текст'}` } }), 'small');
    }
    await server.stop({ keepData: true });
    const seedStart = performance.now();
    seedChannel(path.join(server.dataDir, 'murmelo.db'), channelId, owner.user.id, history);
    log(`chat bench: seeded in ${fmt((performance.now() - seedStart) / 1000)} s`);
    await server.restart();

    const getPage = (id, query) => api(server, 'GET', `/api/channels/${id}/messages?${query}`, { token: owner.token }).then((r) => ok(r, 'page'));
    const newest = ok(await api(server, 'GET', `/api/channels/${channelId}/messages?limit=1`, { token: owner.token }), 'newest').messages[0].id;
    const lowest = newest - history;
    // Deep pages of plain messages come from the older half, pages with replies from the newer one.
    const half = Math.floor(history / 2);
    const deepBefore = (i) => lowest + 200 + Math.floor(((i * 7919) % 1000) / 1000 * (half - 400));
    const deepRepliesBefore = (i) => deepBefore(i) + half + 200;
    const sample = await getPage(channelId, `limit=50&before=${deepRepliesBefore(0)}`);
    const quoted = sample.messages.filter((msg) => msg.replyTo && !msg.replyTo.deleted && msg.replyTo.text).length;
    if (quoted < 15) throw new Error(`a page of the newer half holds ${quoted} quotes, not about 17`);
    const rows = {
      me: await timeRequests(pages, () => api(server, 'GET', '/api/auth/me', { token: owner.token })),
      smallNewest: await timeRequests(pages, () => getPage(smallId, 'limit=50')),
      bigNewest: await timeRequests(pages, () => getPage(channelId, 'limit=50')),
      bigDeep: await timeRequests(pages, (i) => getPage(channelId, `limit=50&before=${deepBefore(i)}`)),
      bigDeepReplies: await timeRequests(pages, (i) => getPage(channelId, `limit=50&before=${deepRepliesBefore(i)}`)),
      smallSearch: await timeRequests(pages / 4, () => api(server, 'GET', `/api/channels/${smallId}/search?q=${encodeURIComponent('встречаемся')}`, { token: owner.token })),
      bigSearchCommon: await timeRequests(pages / 4, () => api(server, 'GET', `/api/channels/${channelId}/search?q=${encodeURIComponent('встречаемся')}`, { token: owner.token })),
      bigSearchRare: await timeRequests(pages / 4, () => api(server, 'GET', `/api/channels/${channelId}/search?q=${encodeURIComponent('редкостный')}`, { token: owner.token })),
      bigSearchDeep: await timeRequests(pages / 4, (i) => api(server, 'GET', `/api/channels/${channelId}/search?q=${encodeURIComponent('встречаемся')}&before=${deepBefore(i)}`, { token: owner.token })),
    };

    const m = murmeloFanOut; const b = baseFanOut;
    printTable(`Channel message fan-out to ${members} members (latency = send request -> member's socket)`, [
      ['server', 'spaced msgs', 'p50 ms', 'p99 ms', 'max ms', 'missing', 'burst msgs/s', 'burst deliveries'],
      ['murmelo', m.spaced.pushes / members, fmt(m.spaced.p50, 2), fmt(m.spaced.p99, 2), fmt(m.spaced.max, 2), m.spaced.missing, fmt(m.burst.messagesPerSecond, 0), `${m.burst.deliveries}/${m.burst.expected}`],
      ['node ws (broadcast only)', b.spaced.pushes / members, fmt(b.spaced.p50, 2), fmt(b.spaced.p99, 2), fmt(b.spaced.max, 2), b.spaced.missing, fmt(b.burst.messagesPerSecond, 0), `${b.burst.deliveries}/${b.burst.expected}`],
      ['ratio murmelo / node ws', '', fmt(m.spaced.p50 / b.spaced.p50, 2), fmt(m.spaced.p99 / b.spaced.p99, 2), '', '', fmt(m.burst.messagesPerSecond / b.burst.messagesPerSecond, 2), ''],
    ]);
    printTable(`History and search, round trip on loopback (one connection, ${pages} pages of 50; search ${pages / 4} pages)`, [
      ['request', 'p50 ms', 'p99 ms', 'p50 / small channel'],
      ['GET /api/auth/me (HTTP + session, no query)', fmt(rows.me.p50, 3), fmt(rows.me.p99, 3), ''],
      ['history, channel of 150, newest page', fmt(rows.smallNewest.p50, 3), fmt(rows.smallNewest.p99, 3), '1.00'],
      [`history, channel of ${history}, newest page, 1 in 3 a reply`, fmt(rows.bigNewest.p50, 3), fmt(rows.bigNewest.p99, 3), fmt(rows.bigNewest.p50 / rows.smallNewest.p50, 2)],
      [`history, channel of ${history}, random deep page`, fmt(rows.bigDeep.p50, 3), fmt(rows.bigDeep.p99, 3), fmt(rows.bigDeep.p50 / rows.smallNewest.p50, 2)],
      [`history, channel of ${history}, random deep page, 1 in 3 a reply`, fmt(rows.bigDeepReplies.p50, 3), fmt(rows.bigDeepReplies.p99, 3), fmt(rows.bigDeepReplies.p50 / rows.smallNewest.p50, 2)],
      ['search, channel of 150, common word', fmt(rows.smallSearch.p50, 3), fmt(rows.smallSearch.p99, 3), '1.00'],
      [`search, channel of ${history}, common word (1 in 7)`, fmt(rows.bigSearchCommon.p50, 3), fmt(rows.bigSearchCommon.p99, 3), fmt(rows.bigSearchCommon.p50 / rows.smallSearch.p50, 2)],
      [`search, channel of ${history}, common word, deep page`, fmt(rows.bigSearchDeep.p50, 3), fmt(rows.bigSearchDeep.p99, 3), fmt(rows.bigSearchDeep.p50 / rows.smallSearch.p50, 2)],
      [`search, channel of ${history}, rare word (1 in 1000)`, fmt(rows.bigSearchRare.p50, 3), fmt(rows.bigSearchRare.p99, 3), fmt(rows.bigSearchRare.p50 / rows.smallSearch.p50, 2)],
    ]);
    console.log(`\nAims: fan-out p99 < 20 ms at ${members} members (got ${fmt(m.spaced.p99, 2)} ms); `
      + `history page < 2 ms of server time (round trip p50 ${fmt(rows.bigDeep.p50, 3)} ms, with replies ${fmt(rows.bigDeepReplies.p50, 3)} ms `
      + `= ${fmt(rows.bigDeepReplies.p50 / rows.bigDeep.p50, 2)} × plain, of which about ${fmt(rows.me.p50, 3)} ms is HTTP and session)`);
  } finally {
    await baseline.stop();
    await server.stop();
  }
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const { values } = parseArgs({ options: {
    members: { type: 'string', default: '1000' }, messages: { type: 'string', default: '30' },
    history: { type: 'string', default: '1000000' }, pages: { type: 'string', default: '200' },
  } });
  runChatBench({ members: Number(values.members), messages: Number(values.messages), history: Number(values.history), pages: Number(values.pages) })
    .catch((err) => { console.error(err); process.exit(1); });
}
