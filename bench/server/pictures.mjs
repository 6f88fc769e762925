// Pictures-by-reference benchmark, run on demand (also from run.mjs):
//   node bench/server/pictures.mjs [--friends 200] [--guilds 20] [--members 200] [--duration 5]
// Prints the bytes of a one-character message's push from a user with a large avatar, of a history page,
// and of GET /api/social for a member of many guilds whose members all have avatars; each next to the
// same records with the avatars inline, as the server sent them before pictures were stored apart.
// "Before" is computed in this run from the very data addresses uploaded: every avatar address in a
// reply is replaced by the data address it stands for (base64 and addresses need no JSON escapes, so the
// byte count is exact). Then GET /api/social p99 with wrk, with the load average beside it.
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { performance } from 'node:perf_hooks';
import { parseArgs } from 'node:util';
import WebSocket from 'ws';
import { startServer, api, registerUser } from '../../tests/support/server.mjs';
import { largeAvatar, pngAddress } from '../../tests/support/pictures.mjs';
import { fmt } from './lib/stats.mjs';
import { log, inParallel, ok, printTable } from './lib/harness.mjs';
import { ensureTool, runWrk } from './lib/wrk.mjs';

const SETUP_PARALLEL = 4;
const GUILDS_PER_OWNER = 5; // the server's cap
const HISTORY_PAGE = 100;

const kib = (bytes) => `${fmt(bytes / 1024, 1)} KiB`;

/** One realtime socket that keeps each frame's exact size. */
async function rawSocket(server, token) {
  const ws = new WebSocket(server.wsUrl);
  const frames = [];
  ws.on('message', (data) => frames.push({ size: data.length, msg: JSON.parse(data.toString('utf8')) }));
  await new Promise((resolve, reject) => { ws.once('open', resolve); ws.once('error', reject); });
  ws.send(JSON.stringify({ type: 'auth', serverKey: server.key, sessionToken: token, room: 'main' }));
  const next = async (type) => {
    const deadline = performance.now() + 10_000;
    while (performance.now() < deadline) {
      const at = frames.findIndex((f) => f.msg.type === type);
      if (at >= 0) return frames.splice(at, 1)[0];
      await new Promise((r) => setTimeout(r, 5));
    }
    throw new Error(`no ${type} frame`);
  };
  await next('welcome');
  return { next, close: () => ws.close() };
}

/** The reply's size had every avatar address in it been the data address it stands for. */
function inlineSize(text, dataByAddress) {
  let size = Buffer.byteLength(text);
  const walk = (value) => {
    if (Array.isArray(value)) { value.forEach(walk); return; }
    if (!value || typeof value !== 'object') return;
    for (const [key, field] of Object.entries(value)) {
      if (key === 'avatar' && dataByAddress.has(field)) size += dataByAddress.get(field).length - field.length;
      else walk(field);
    }
  };
  walk(JSON.parse(text));
  return size;
}

async function people(server, count, prefix) {
  return inParallel(Array.from({ length: count }), SETUP_PARALLEL, (_, i) => registerUser(server, {
    login: `${prefix}_${i}`, nickname: `Участник ${i}`, password: 'bench password 1', timeoutMs: 60_000,
  }));
}

async function setAvatar(server, user, avatar, dataByAddress) {
  const saved = ok(await api(server, 'PATCH', '/api/auth/profile', { token: user.token, body: { avatar } }), 'avatar');
  dataByAddress.set(saved.user.avatar, avatar);
  return saved.user.avatar;
}

async function befriend(server, hub, users) {
  await inParallel(users, SETUP_PARALLEL, async (u) => ok(await api(server, 'POST', '/api/friends/request', {
    token: u.token, body: { friendCode: hub.user.friendCode },
  }), 'friend request'));
  const incoming = ok(await api(server, 'GET', '/api/social', { token: hub.token }), 'social').friends.incoming;
  await inParallel(incoming, SETUP_PARALLEL, async (r) => ok(await api(server, 'POST', `/api/friends/requests/${r.requestId}/respond`, {
    token: hub.token, body: { accept: true },
  }), 'accept'));
}

// Guilds of `members` (the viewer among them), owned GUILDS_PER_OWNER at a time by the first members.
async function guildsOf(server, viewer, others, guildCount) {
  const channels = [];
  for (let g = 0; g < guildCount; g += 1) {
    const owner = others[Math.floor(g / GUILDS_PER_OWNER)];
    const guild = ok(await api(server, 'POST', '/api/guilds', { token: owner.token, body: { name: `Гильдия ${g}` } }), 'guild').guild;
    const link = ok(await api(server, 'POST', `/api/guilds/${guild.id}/invite-links`, {
      token: owner.token, body: { expiresHours: 0, maxUses: 0 },
    }), 'link').invite;
    const joiners = [viewer, ...others.filter((u) => u !== owner)];
    await inParallel(joiners, SETUP_PARALLEL, async (u) => ok(await api(server, 'POST', `/api/invite-links/${link.code}/join`, { token: u.token }), 'join'));
    channels.push(guild);
  }
  return channels;
}

export async function runPicturesBench({ friends = 200, guilds = 20, members = 200, seconds = 5 } = {}) {
  const extraArgs = (process.env.MURMELO_BENCH_SERVER_ARGS || '').split(/\s+/).filter(Boolean);
  const server = await startServer({
    fastPasswords: true, extraArgs: ['--rate-limit-scale', '0', '--max-connections-per-address', '0', ...extraArgs],
  });
  try {
    const started = performance.now();
    log(`pictures: registering ${Math.max(friends, members - 1) + 2} users with avatars...`);
    const [viewer, friendsOnly] = await people(server, 2, 'viewer');
    const others = await people(server, Math.max(friends, members - 1), 'member');
    const dataByAddress = new Map();
    // A cropped avatar of a realistic size for everyone; the sender's is the largest the server takes.
    const memberAvatar = () => pngAddress(96, 96, { noise: true });
    await inParallel(others, SETUP_PARALLEL, (u) => setAvatar(server, u, memberAvatar(), dataByAddress));
    const sender = others[0];
    const senderAvatar = largeAvatar();
    await setAvatar(server, sender, senderAvatar, dataByAddress);
    log('pictures: friendships and guilds...');
    await befriend(server, viewer, others.slice(0, friends));
    await befriend(server, friendsOnly, others.slice(0, friends));
    const memberGuilds = await guildsOf(server, viewer, others.slice(0, members - 1), guilds);
    log(`pictures: set up in ${fmt((performance.now() - started) / 1000, 1)} s`);

    const socket = await rawSocket(server, viewer.token);
    ok(await api(server, 'POST', `/api/dm/${viewer.user.id}`, { token: sender.token, body: { text: 'я' } }), 'dm');
    const dm = await socket.next('dm-message');
    const guild = ok(await api(server, 'GET', '/api/social', { token: sender.token }), 'social').guilds.guilds
      .find((g) => g.id === memberGuilds[0].id);
    const channel = guild.channels.find((c) => c.kind === 'text');
    ok(await api(server, 'POST', `/api/channels/${channel.id}/messages`, { token: sender.token, body: { text: 'я' } }), 'channel message');
    const inChannel = await socket.next('guild-message');
    socket.close();
    for (let i = 1; i < HISTORY_PAGE; i += 1) {
      ok(await api(server, 'POST', `/api/dm/${viewer.user.id}`, { token: sender.token, body: { text: 'ы' } }), 'dm');
    }
    const history = (await api(server, 'GET', `/api/dm/${sender.user.id}?limit=${HISTORY_PAGE}`, { token: viewer.token })).text;
    const snapshot = (await api(server, 'GET', '/api/social', { token: viewer.token })).text;
    const plainFriends = (await api(server, 'GET', '/api/social', { token: friendsOnly.token })).text;

    const frameBefore = (frame) => inlineSize(JSON.stringify(frame.msg), dataByAddress) - Buffer.byteLength(JSON.stringify(frame.msg)) + frame.size;
    const rows = [
      ['reply', 'before (avatars inline)', 'after (addresses)', 'smaller'],
      ['dm-message push, 1 character', kib(frameBefore(dm)), `${dm.size} B`, `${fmt(frameBefore(dm) / dm.size, 0)}x`],
      ['guild-message push, 1 character', kib(frameBefore(inChannel)), `${inChannel.size} B`, `${fmt(frameBefore(inChannel) / inChannel.size, 0)}x`],
      [`history page, ${HISTORY_PAGE} one-letter messages`, kib(inlineSize(history, dataByAddress)), kib(Buffer.byteLength(history)),
        `${fmt(inlineSize(history, dataByAddress) / Buffer.byteLength(history), 0)}x`],
      [`GET /api/social, ${guilds} guilds of ${members} + ${friends} friends`, kib(inlineSize(snapshot, dataByAddress)), kib(Buffer.byteLength(snapshot)),
        `${fmt(inlineSize(snapshot, dataByAddress) / Buffer.byteLength(snapshot), 0)}x`],
      [`GET /api/social, ${friends} friends only`, kib(inlineSize(plainFriends, dataByAddress)), kib(Buffer.byteLength(plainFriends)),
        `${fmt(inlineSize(plainFriends, dataByAddress) / Buffer.byteLength(plainFriends), 0)}x`],
    ];
    printTable(`Pictures by reference: bytes per reply (sender's avatar ${kib(senderAvatar.length)}, members' ${kib(memberAvatar().length)} as data addresses)`, rows);

    if (ensureTool('wrk')) {
      const target = (user) => ({ url: `${server.url}/api/social`, headers: { 'X-Server-Key': server.key, Authorization: `Bearer ${user.token}` } });
      const plain = await runWrk(target(friendsOnly), seconds);
      const full = await runWrk(target(viewer), seconds);
      const load = os.loadavg().map((l) => fmt(l, 2)).join(' ');
      printTable(`GET /api/social latency, wrk 16 connections, ${seconds} s each (load average ${load}, ${os.cpus().length} cores)`, [
        ['user', 'req/s', 'p50 ms', 'p99 ms', 'non-2xx'],
        [`${friends} friends`, fmt(plain.rps, 0), fmt(plain.p50, 2), fmt(plain.p99, 2), plain.non2xx],
        [`${friends} friends + ${guilds} guilds of ${members}`, fmt(full.rps, 0), fmt(full.p50, 2), fmt(full.p99, 2), full.non2xx],
      ]);
      console.log(`\nAims: a 1-character push under 1 KB (got ${dm.size} and ${inChannel.size} B); the snapshot at least 10x smaller `
        + `(got ${fmt(inlineSize(snapshot, dataByAddress) / Buffer.byteLength(snapshot), 0)}x); GET /api/social p99 for ${friends} friends `
        + `under 5 ms on a quiet machine (got ${fmt(plain.p99, 2)} ms at load ${load})`);
    }
  } finally {
    await server.stop();
  }
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const { values } = parseArgs({
    options: {
      friends: { type: 'string', default: '200' }, guilds: { type: 'string', default: '20' },
      members: { type: 'string', default: '200' }, duration: { type: 'string', default: '5' },
    },
  });
  runPicturesBench({
    friends: Number(values.friends), guilds: Number(values.guilds), members: Number(values.members), seconds: Number(values.duration),
  }).catch((err) => { console.error(err); process.exit(1); });
}
