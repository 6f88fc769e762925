// Server benchmark, run on demand:
//   node bench/server/run.mjs [--sizes 100,1000] [--rounds 10] [--burst 20] [--friends 200] [--duration 5]
//                             [--idle 10000] [--processes 4] [--only presence|chat|pictures] [--chat-members 1000]
//                             [--chat-history 1000000]
// Uses MURMELO_BUILD_DIR like the tests; extra server arguments can be given
// in MURMELO_BENCH_SERVER_ARGS. Prints, for the Murmelo server and a minimal
// Node `ws` server started in the same run: presence fan-out (spaced rounds and
// a burst) with the server's CPU time per delivered push read from /proc,
// friend-event pushes, GET /api/social for a user with many friends, and the
// memory of many idle authenticated sockets. The sockets are driven from several
// client processes so that the clients are not the bottleneck.
import { performance } from 'node:perf_hooks';
import { parseArgs } from 'node:util';
import { startServer, api, registerUser } from '../../tests/support/server.mjs';
import { openCrowd, waitForDelivery, clock } from './lib/crowd.mjs';
import { cpuSeconds, rssMiB } from './lib/proc-stats.mjs';
import { summarize, fmt, deliveryLatencies } from './lib/stats.mjs';
import { runChatBench } from './chat.mjs';
import { sleep, log, inParallel, ok, printTable, spawnBaseline } from './lib/harness.mjs';
import { ensureTool, runWrk as runWrkFor } from './lib/wrk.mjs';
import { runPicturesBench } from './pictures.mjs';

const { values: opts } = parseArgs({
  options: {
    sizes: { type: 'string', default: '100,1000' },
    rounds: { type: 'string', default: '10' },
    gap: { type: 'string', default: '2100' },
    burst: { type: 'string', default: '20' },
    friends: { type: 'string', default: '200' },
    duration: { type: 'string', default: '5' },
    idle: { type: 'string', default: '10000' },
    processes: { type: 'string', default: '4' },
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
const IDLE_SOCKETS = Number(opts.idle);
const PROCESSES = Math.max(1, Number(opts.processes));
const SOCKETS_PER_USER = 5; // the server's cap
const SETUP_PARALLEL = 3; // password hashing is the server's slow part
const runWrk = (target) => runWrkFor(target, WRK_SECONDS);

// ---------- the two servers behind one interface ----------

async function startMurmelo(maxSize) {
  const extraArgs = (process.env.MURMELO_BENCH_SERVER_ARGS || '').split(/\s+/).filter(Boolean);
  const server = await startServer({
    fastPasswords: true,
    extraArgs: ['--rate-limit-scale', '0', '--max-connections-per-address', '0', ...extraArgs],
  });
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
  // Idle sockets: several sessions per user, up to the per-user cap.
  const idleUsers = Math.ceil(IDLE_SOCKETS / SOCKETS_PER_USER);
  const idleTokens = (await inParallel(Array.from({ length: idleUsers }), SETUP_PARALLEL, async (_, i) => {
    const u = await registerUser(server, { login: `idle_${i}`, nickname: `Тихий ${i}`, password: 'bench password 1', timeoutMs: 60000 });
    const tokens = [u.token];
    while (tokens.length < SOCKETS_PER_USER) {
      tokens.push(ok(await api(server, 'POST', '/api/auth/login', { body: { login: u.login, password: u.password }, timeoutMs: 60000 }), 'login').token);
    }
    return tokens;
  })).flat().slice(0, IDLE_SOCKETS);
  log(`setup took ${fmt((performance.now() - started) / 1000)} s`);

  let profileRound = 0;
  return {
    name: 'murmelo',
    pid: server.proc.pid,
    wsUrl: server.wsUrl,
    idleAuthFrame: (i) => ({ type: 'auth', serverKey: server.key, sessionToken: idleTokens[i], room: 'main' }),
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
  const { url, pid, stop } = await spawnBaseline();
  const post = (p, body) => fetch(url + p, { method: 'POST', body }).then((r) => r.text());
  await fetch(`${url}/snapshot`, { method: 'PUT', body: snapshotText });
  const presence = JSON.stringify({ type: 'social-refresh', reason: 'presence' });
  return {
    name: 'node ws',
    pid,
    idleAuthFrame: (i) => ({ type: 'auth', serverKey: 'k', sessionToken: `idle-${i}`, room: 'main' }),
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
  await crowd.reset();
  const spacedTriggers = [];
  let activeMs = 0;
  const cpuBefore = cpuSeconds(target.pid);
  for (let round = 0; round < ROUNDS; round += 1) {
    const t0 = clock();
    spacedTriggers.push(t0);
    await target.presenceChange(size);
    if (!(await waitForDelivery(crowd, size, t0, 10000))) log(`${target.name}: round ${round} incomplete`);
    activeMs += clock() - t0;
    await sleep(ROUND_GAP_MS);
  }
  const spacedCpu = cpuSeconds(target.pid) - cpuBefore;
  const spacedReceipts = await crowd.receipts(size);
  const spaced = deliveryLatencies(spacedTriggers, spacedReceipts);
  const spacedPushes = spacedReceipts.reduce((n, r) => n + r.length, 0);
  const spacedSummary = summarize(spaced.latencies, spacedPushes, activeMs);
  spacedSummary.missing = spaced.missing;
  spacedSummary.cpuUsPerPush = (spacedCpu * 1e6) / spacedPushes;

  await crowd.reset();
  const burstTriggers = [];
  const burstCpuBefore = cpuSeconds(target.pid);
  for (let i = 0; i < BURST; i += 1) {
    burstTriggers.push(clock());
    await target.presenceChange(size);
  }
  await waitForDelivery(crowd, size, burstTriggers[burstTriggers.length - 1], 10000);
  await sleep(2000); // trailing pushes of a coalescing server
  const burstCpu = cpuSeconds(target.pid) - burstCpuBefore;
  const burstReceipts = await crowd.receipts(size);
  const received = burstReceipts.reduce((n, r) => n + r.length, 0);
  const lastReceipt = Math.max(...burstReceipts.map((r) => r[r.length - 1] ?? 0));
  const burst = deliveryLatencies(burstTriggers, burstReceipts);
  const burstSummary = summarize(burst.latencies, received, lastReceipt - burstTriggers[0]);
  burstSummary.missing = burst.missing;
  burstSummary.cpuUsPerPush = (burstCpu * 1e6) / received;
  // What each socket was told about the whole burst: one reload per change, or a few.
  burstSummary.perSocket = received / size;
  await crowd.reset();
  return { spaced: spacedSummary, burst: burstSummary };
}

async function friendEvents(target, crowd, pairs) {
  await crowd.reset();
  const triggers = new Map();
  await Promise.all(pairs.map(async ([from, to]) => {
    triggers.set(to, clock());
    await target.friendEvent(from, to);
  }));
  const first = Math.min(...triggers.values());
  const top = Math.max(...pairs.map(([, to]) => to)) + 1;
  await sleep(50);
  const deadline = clock() + 10000;
  let receipts = await crowd.receipts(top);
  while (pairs.some(([, to]) => !receipts[to].some((t) => t >= triggers.get(to))) && clock() < deadline) {
    await sleep(20);
    receipts = await crowd.receipts(top);
  }
  const latencies = pairs.map(([, to]) => {
    const r = receipts[to].find((t) => t >= triggers.get(to));
    return r === undefined ? NaN : r - triggers.get(to);
  }).filter(Number.isFinite);
  const last = Math.max(...pairs.map(([, to]) => receipts[to][receipts[to].length - 1] ?? first));
  await crowd.reset();
  return { ...summarize(latencies, latencies.length, last - first), missing: pairs.length - latencies.length };
}

// Many authenticated sockets that do nothing: what they cost the server in memory, and what is left
// once they are gone.
async function idleSockets(target) {
  if (IDLE_SOCKETS <= 0) return null;
  const before = rssMiB(target.pid);
  log(`${target.name}: opening ${IDLE_SOCKETS} idle sockets...`);
  const crowd = await openCrowd(target.wsUrl, Array.from({ length: IDLE_SOCKETS }, (_, i) => target.idleAuthFrame(i)), { processes: PROCESSES });
  await sleep(1000);
  const held = rssMiB(target.pid);
  const closedEarly = await crowd.closedCount();
  await crowd.close();
  await sleep(3000);
  return { before, held, after: rssMiB(target.pid), closedEarly };
}

// ---------- main ----------

async function measure(target, pairsBySize, withWrk) {
  const maxSize = SIZES[SIZES.length - 1];
  log(`${target.name}: opening ${maxSize} sockets from ${PROCESSES} client processes...`);
  const crowd = await openCrowd(target.wsUrl, Array.from({ length: maxSize }, (_, i) => target.authFrame(i)), { processes: PROCESSES });
  const results = {};
  for (const size of SIZES) {
    log(`${target.name}: fan-out to ${size} sockets...`);
    results[size] = { ...(await fanOut(target, crowd, size)), friends: await friendEvents(target, crowd, pairsBySize[size]) };
  }
  results.closedSockets = await crowd.closedCount();
  await crowd.close();
  if (withWrk) {
    log(`${target.name}: GET /api/social for ${SOCIAL_FRIENDS} friends...`);
    results.social = await runWrk(target.socialTarget);
  }
  results.idle = await idleSockets(target);
  return results;
}

async function main() {
  const withWrk = ensureTool('wrk');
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
    const m = await measure(murmelo, pairsBySize, withWrk);
    const b = await measure(baseline, pairsBySize, withWrk);

    const rows = [['scenario', 'sockets', 'server', 'pushes', 'pushes/s', 'p50 ms', 'p99 ms', 'max ms', 'server CPU µs/push', 'missing']];
    const ratioRows = [['scenario', 'sockets', 'CPU per push (node ws / murmelo)', 'pushes/s (murmelo / node ws)', 'murmelo p99 ms', 'node ws p99 ms']];
    const label = (kind) => (kind === 'spaced' ? 'presence fan-out' : kind === 'burst' ? `presence burst x${BURST}` : 'friend events');
    for (const size of SIZES) {
      for (const kind of ['spaced', 'burst', 'friends']) {
        for (const [name, r] of [['murmelo', m[size][kind]], ['node ws', b[size][kind]]]) {
          rows.push([label(kind), size, name, r.pushes, fmt(r.pushesPerSecond, 0), fmt(r.p50, 2), fmt(r.p99, 2), fmt(r.max, 2),
            fmt(r.cpuUsPerPush, 2), r.missing]);
        }
        ratioRows.push([label(kind), size, fmt(b[size][kind].cpuUsPerPush / m[size][kind].cpuUsPerPush, 2),
          fmt(m[size][kind].pushesPerSecond / b[size][kind].pushesPerSecond, 2), fmt(m[size][kind].p99, 2), fmt(b[size][kind].p99, 2)]);
      }
    }
    printTable('Push delivery (latency = change requested -> client told; CPU = server process user+system time / pushes delivered)', rows);
    printTable('Ratios', ratioRows);
    for (const size of SIZES) {
      console.log(`burst of ${BURST} changes at ${size} sockets: murmelo told each socket ${fmt(m[size].burst.perSocket, 1)} times, node ws ${fmt(b[size].burst.perSocket, 1)} times`);
    }
    if (withWrk) {
      printTable(`GET /api/social, user with ${friendCount} friends (${fmt(snapshotText.length / 1024)} KiB), wrk 16 connections, ${WRK_SECONDS} s`, [
        ['server', 'req/s', 'p50 ms', 'p99 ms', 'non-2xx'],
        ['murmelo', fmt(m.social.rps, 0), fmt(m.social.p50, 2), fmt(m.social.p99, 2), m.social.non2xx],
        ['node ws (static)', fmt(b.social.rps, 0), fmt(b.social.p50, 2), fmt(b.social.p99, 2), b.social.non2xx],
        ['ratio', fmt(m.social.rps / b.social.rps, 2), '', '', ''],
      ]);
    }
    if (m.idle && b.idle) {
      printTable(`${IDLE_SOCKETS} idle authenticated sockets: server RSS (MiB)`, [
        ['server', 'before', 'holding them', 'per socket KiB', 'after they closed', 'closed early'],
        ...[['murmelo', m.idle], ['node ws', b.idle]].map(([name, r]) => [name, fmt(r.before), fmt(r.held),
          fmt(((r.held - r.before) * 1024) / IDLE_SOCKETS, 2), fmt(r.after), r.closedEarly]),
      ]);
    }
    if (m.closedSockets) console.log(`\nwarning: ${m.closedSockets} murmelo sockets closed during the run`);
    const top = SIZES[SIZES.length - 1];
    console.log(`\nAims at ${top} sockets: server CPU per push at least 3x below node ws `
      + `(got ${fmt(b[top].spaced.cpuUsPerPush / m[top].spaced.cpuUsPerPush, 2)}x), p99 < 10 ms (got ${fmt(m[top].spaced.p99, 2)} ms)`
      + (m.idle ? `; ${IDLE_SOCKETS} sockets in < 1024 MiB (got ${fmt(m.idle.held)} MiB, ${fmt(m.idle.after)} MiB after they closed)` : ''));
  } finally {
    await baseline?.stop();
    await murmelo.stop();
  }
}

async function runAll() {
  const parts = opts.only ? [opts.only] : ['presence', 'chat', 'pictures'];
  if (parts.includes('presence')) await main();
  // The chat figures (channel fan-out, history pages, search) come after, in the same run.
  if (parts.includes('chat')) {
    await runChatBench({ members: Number(opts['chat-members']), history: Number(opts['chat-history']) });
  }
  // Then the bytes that pictures by reference save, and the snapshot's latency.
  if (parts.includes('pictures')) await runPicturesBench({ friends: SOCIAL_FRIENDS, seconds: WRK_SECONDS });
}

runAll().catch((err) => { console.error(err); process.exit(1); });
