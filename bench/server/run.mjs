// Server benchmark, run on demand:
//   node bench/server/run.mjs [--sizes 100,1000] [--rounds 5] [--burst 20] [--friends 200] [--duration 5]
//     [--only presence|chat] [--chat-members 1000] [--chat-history 1000000]
// Uses MURMELO_BUILD_DIR like the tests; extra server arguments can be given
// in MURMELO_BENCH_SERVER_ARGS. Prints, for the Murmelo server and a minimal
// Node `ws` server started in the same run: presence fan-out (spaced rounds and
// a burst), friend-event pushes, and GET /api/social for a user with many friends; then the chat
// figures of chat.mjs (channel fan-out, history pages, search).
import { execFile } from 'node:child_process';
import { performance } from 'node:perf_hooks';
import { parseArgs } from 'node:util';
import { startServer, api, registerUser } from '../../tests/support/server.mjs';
import { openClients, deliveryLatencies, waitForDelivery } from './lib/clients.mjs';
import { summarize, fmt } from './lib/stats.mjs';
import { runChatBench } from './chat.mjs';
import { sleep, log, inParallel, ok, spawnBaseline, printTable } from './lib/harness.mjs';

const { values: opts } = parseArgs({
  options: {
    sizes: { type: 'string', default: '100,1000' },
    rounds: { type: 'string', default: '5' },
    gap: { type: 'string', default: '2100' },
    burst: { type: 'string', default: '20' },
    friends: { type: 'string', default: '200' },
    duration: { type: 'string', default: '5' },
    only: { type: 'string', default: '' },
    'chat-members': { type: 'string', default: '1000' },
    'chat-history': { type: 'string', default: '1000000' },
  },
});
const SIZES = opts.sizes.split(',').map(Number).filter((n) => n > 0).sort((a, b) => a - b);
const ROUNDS = Number(opts.rounds);
// Spaced rounds leave the server's per-socket push coalescing out of the figure.
const ROUND_GAP_MS = Number(opts.gap);
const BURST = Number(opts.burst);
const SOCIAL_FRIENDS = Number(opts.friends);
const WRK_SECONDS = Number(opts.duration);
const SETUP_PARALLEL = 3; // password hashing is the server's slow part

// ---------- the two servers behind one interface ----------

async function startMurmelo(maxSize) {
  const extraArgs = (process.env.MURMELO_BENCH_SERVER_ARGS || '').split(/\s+/).filter(Boolean);
  const server = await startServer({ fastPasswords: true, extraArgs: ['--rate-limit-scale', '0', ...extraArgs] });
  log(`murmelo server at ${server.url}; registering ${maxSize} users...`);
  const started = performance.now();
  const users = await inParallel(Array.from({ length: maxSize }), SETUP_PARALLEL, (_, i) => registerUser(server, {
    login: `bench_${i}`, nickname: `Участник ${i}`, password: 'bench password 1', timeoutMs: 60000,
  }));
  const hubs = {};
  for (const size of [...SIZES, `social${SOCIAL_FRIENDS}`]) {
    hubs[size] = await registerUser(server, { login: `hub_${size}`, nickname: `Хаб ${size}`, password: 'bench password 1' });
  }
  // Friends: users[0..size) of each hub send a request, the hub accepts them all.
  const friendOf = (hub, count) => inParallel(users.slice(0, count), SETUP_PARALLEL, (u) => api(server, 'POST', '/api/friends/request', {
    token: u.token, body: { friendCode: hub.user.friendCode },
  }).then((r) => ok(r, 'friend request')));
  const acceptAll = async (hub) => {
    const snapshot = ok(await api(server, 'GET', '/api/social', { token: hub.token }), 'social');
    await inParallel(snapshot.friends.incoming, SETUP_PARALLEL, (r) => api(server, 'POST', `/api/friends/requests/${r.requestId}/respond`, {
      token: hub.token, body: { accept: true },
    }).then((res) => ok(res, 'respond')));
  };
  for (const size of SIZES) { await friendOf(hubs[size], size); await acceptAll(hubs[size]); }
  const socialHub = hubs[`social${SOCIAL_FRIENDS}`];
  await friendOf(socialHub, Math.min(SOCIAL_FRIENDS, maxSize));
  await acceptAll(socialHub);
  log(`setup took ${fmt((performance.now() - started) / 1000)} s`);

  let profileRound = 0;
  return {
    name: 'murmelo',
    wsUrl: server.wsUrl,
    authFrame: (i) => ({ type: 'auth', serverKey: server.key, sessionToken: users[i].token, room: 'main' }),
    // A profile change of the hub: a presence push to each of its online friends.
    presenceChange: (size) => {
      profileRound += 1;
      return api(server, 'PATCH', '/api/auth/profile', {
        token: hubs[size].token,
        body: { nickname: `Хаб ${size} ${profileRound}`, avatar: '', about: '', activityType: '', activityText: '' },
      }).then((r) => ok(r, 'profile'));
    },
    friendEvent: (from, to) => api(server, 'POST', '/api/friends/request', {
      token: users[from].token, body: { friendCode: users[to].user.friendCode },
    }).then((r) => ok(r, 'friend request')),
    socialTarget: { url: `${server.url}/api/social`, headers: { 'X-Server-Key': server.key, Authorization: `Bearer ${socialHub.token}` } },
    socialFriendCount: async () => ok(await api(server, 'GET', '/api/social', { token: socialHub.token }), 'social').friends.friends.length,
    socialBody: async () => (await api(server, 'GET', '/api/social', { token: socialHub.token })).text,
    stop: () => server.stop(),
  };
}

async function startBaseline(snapshotText) {
  const { url, stop } = await spawnBaseline();
  const post = (p, body) => fetch(url + p, { method: 'POST', body }).then((r) => r.text());
  await fetch(`${url}/snapshot`, { method: 'PUT', body: snapshotText });
  const presence = JSON.stringify({ type: 'social-refresh', reason: 'presence' });
  return {
    name: 'node ws',
    wsUrl: `${url.replace('http', 'ws')}/ws`,
    authFrame: (i) => ({ type: 'auth', serverKey: 'k', sessionToken: `client-${i}`, room: 'main' }),
    presenceChange: () => post('/broadcast', presence),
    friendEvent: (from, to) => post(`/unicast/client-${to}`, JSON.stringify({ type: 'social-refresh', reason: 'friend-request', fromName: `Участник ${from}` })),
    socialTarget: { url: `${url}/api/social`, headers: { 'X-Server-Key': 'k', Authorization: 'Bearer t' } },
    stop,
  };
}

// ---------- scenarios ----------

async function fanOut(target, crowd, size) {
  const clients = crowd.clients.slice(0, size);
  const spacedTriggers = [];
  let activeMs = 0;
  for (let round = 0; round < ROUNDS; round += 1) {
    const t0 = performance.now();
    spacedTriggers.push(t0);
    await target.presenceChange(size);
    if (!(await waitForDelivery(clients, t0, 10000))) log(`${target.name}: round ${round} incomplete`);
    activeMs += Math.max(...clients.map((c) => c.receipts[c.receipts.length - 1])) - t0;
    await sleep(ROUND_GAP_MS);
  }
  const spaced = deliveryLatencies(spacedTriggers, clients);
  const spacedSummary = summarize(spaced.latencies, spaced.latencies.length, activeMs);
  spacedSummary.missing = spaced.missing;

  crowd.reset();
  const burstTriggers = [];
  for (let i = 0; i < BURST; i += 1) {
    burstTriggers.push(performance.now());
    await target.presenceChange(size);
  }
  await waitForDelivery(clients, burstTriggers[burstTriggers.length - 1], 10000);
  await sleep(2000); // trailing pushes of a coalescing server
  const received = clients.reduce((n, c) => n + c.receipts.length, 0);
  const lastReceipt = Math.max(...clients.map((c) => c.receipts[c.receipts.length - 1] ?? 0));
  const burst = deliveryLatencies(burstTriggers, clients);
  const burstSummary = summarize(burst.latencies, received, lastReceipt - burstTriggers[0]);
  burstSummary.missing = burst.missing;
  crowd.reset();
  return { spaced: spacedSummary, burst: burstSummary };
}

async function friendEvents(target, crowd, pairs) {
  crowd.reset();
  const triggers = new Map();
  await Promise.all(pairs.map(async ([from, to]) => {
    triggers.set(to, performance.now());
    await target.friendEvent(from, to);
  }));
  const targets = pairs.map(([, to]) => crowd.clients[to]);
  const first = Math.min(...triggers.values());
  await waitForDelivery(targets, first, 10000);
  const latencies = pairs.map(([, to]) => {
    const r = crowd.clients[to].receipts.find((t) => t >= triggers.get(to));
    return r === undefined ? NaN : r - triggers.get(to);
  }).filter(Number.isFinite);
  const last = Math.max(...targets.map((c) => c.receipts[c.receipts.length - 1] ?? first));
  crowd.reset();
  return { ...summarize(latencies, latencies.length, last - first), missing: pairs.length - latencies.length };
}

function runWrk({ url, headers }) {
  const args = ['-t1', '-c16', `-d${WRK_SECONDS}s`, '--latency'];
  for (const [k, v] of Object.entries(headers)) args.push('-H', `${k}: ${v}`);
  args.push(url);
  return new Promise((resolve, reject) => {
    execFile('wrk', args, { timeout: (WRK_SECONDS + 30) * 1000 }, (err, stdout) => {
      if (err) return reject(err);
      const rps = Number(/Requests\/sec:\s+([\d.]+)/.exec(stdout)?.[1]);
      const p99 = /\s99%\s+([\d.]+)(us|ms|s)\b/.exec(stdout);
      const p50 = /\s50%\s+([\d.]+)(us|ms|s)\b/.exec(stdout);
      const toMs = (m) => (m ? Number(m[1]) * { us: 0.001, ms: 1, s: 1000 }[m[2]] : NaN);
      const non2xx = Number(/Non-2xx or 3xx responses:\s+(\d+)/.exec(stdout)?.[1] ?? 0);
      return resolve({ rps, p50: toMs(p50), p99: toMs(p99), non2xx });
    });
  });
}

// ---------- main ----------

async function measure(target, pairsBySize) {
  const maxSize = SIZES[SIZES.length - 1];
  log(`${target.name}: opening ${maxSize} sockets...`);
  const crowd = await openClients(target.wsUrl, Array.from({ length: maxSize }, (_, i) => target.authFrame(i)));
  const results = {};
  for (const size of SIZES) {
    log(`${target.name}: fan-out to ${size} sockets...`);
    results[size] = { ...(await fanOut(target, crowd, size)), friends: await friendEvents(target, crowd, pairsBySize[size]) };
  }
  results.closedSockets = crowd.closedCount();
  await crowd.close();
  log(`${target.name}: GET /api/social for ${SOCIAL_FRIENDS} friends...`);
  results.social = await runWrk(target.socialTarget);
  return results;
}

async function main() {
  const maxSize = SIZES[SIZES.length - 1];
  // Friend-event pairs use users not paired before, inside the size's crowd.
  const pairsBySize = {};
  let cursor = 0;
  for (const size of SIZES) {
    const count = Math.min(100, Math.floor((size - cursor) / 2));
    pairsBySize[size] = Array.from({ length: count }, (_, k) => [cursor + 2 * k, cursor + 2 * k + 1]);
    cursor += 2 * count;
  }
  const murmelo = await startMurmelo(Math.max(maxSize, SOCIAL_FRIENDS));
  let baseline;
  try {
    const friendCount = await murmelo.socialFriendCount();
    const snapshotText = await murmelo.socialBody();
    baseline = await startBaseline(snapshotText);
    const m = await measure(murmelo, pairsBySize);
    const b = await measure(baseline, pairsBySize);

    const rows = [['scenario', 'sockets', 'server', 'pushes', 'pushes/s', 'p50 ms', 'p99 ms', 'max ms', 'missing']];
    const ratioRows = [['scenario', 'sockets', 'pushes/s ratio (murmelo / node ws)', 'murmelo p99 ms', 'node ws p99 ms']];
    for (const size of SIZES) {
      for (const kind of ['spaced', 'burst', 'friends']) {
        for (const [name, r] of [['murmelo', m[size][kind]], ['node ws', b[size][kind]]]) {
          rows.push([kind === 'spaced' ? 'presence fan-out' : kind === 'burst' ? `presence burst x${BURST}` : 'friend events',
            size, name, r.pushes, fmt(r.pushesPerSecond, 0), fmt(r.p50, 2), fmt(r.p99, 2), fmt(r.max, 2), r.missing]);
        }
        ratioRows.push([kind, size, fmt(m[size][kind].pushesPerSecond / b[size][kind].pushesPerSecond, 2),
          fmt(m[size][kind].p99, 2), fmt(b[size][kind].p99, 2)]);
      }
    }
    printTable('Push delivery (latency = change requested -> client told)', rows);
    printTable('Ratios', ratioRows);
    printTable(`GET /api/social, user with ${friendCount} friends (${fmt(snapshotText.length / 1024)} KiB), wrk 16 connections, ${WRK_SECONDS} s`, [
      ['server', 'req/s', 'p50 ms', 'p99 ms', 'non-2xx'],
      ['murmelo', fmt(m.social.rps, 0), fmt(m.social.p50, 2), fmt(m.social.p99, 2), m.social.non2xx],
      ['node ws (static)', fmt(b.social.rps, 0), fmt(b.social.p50, 2), fmt(b.social.p99, 2), b.social.non2xx],
      ['ratio', fmt(m.social.rps / b.social.rps, 2), '', '', ''],
    ]);
    if (m.closedSockets) console.log(`\nwarning: ${m.closedSockets} murmelo sockets closed during the run`);
    const top = SIZES[SIZES.length - 1];
    console.log(`\nGoal at ${top} sockets: pushes/s ratio >= 2 (got ${fmt(m[top].spaced.pushesPerSecond / b[top].spaced.pushesPerSecond, 2)}), `
      + `p99 < 20 ms (got ${fmt(m[top].spaced.p99, 2)} ms)`);
  } finally {
    await baseline?.stop();
    await murmelo.stop();
  }
}

async function all() {
  if (opts.only !== 'chat') await main();
  if (opts.only !== 'presence') {
    await runChatBench({ members: Number(opts['chat-members']), history: Number(opts['chat-history']) });
  }
}

all().catch((err) => { console.error(err); process.exit(1); });
