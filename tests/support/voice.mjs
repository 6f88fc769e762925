// Voice between real pages: a guild with voice channels set up through the REST API, a peer
// connection wrapper that lets a test read every connection's statistics, and the clicks that join.
import assert from 'node:assert/strict';
import { api, registerUser } from './server.mjs';

export const CHANNEL_PASSWORD = 'тайна-42';

async function ok(reply, what) {
  assert.ok(reply.status >= 200 && reply.status < 300, `${what}: HTTP ${reply.status} ${reply.text}`);
  return reply.body;
}

/**
 * Registers `count` users, makes the first the owner of a guild that holds the others, with an open
 * voice channel and a protected one. Returns { users, guild, open, locked }.
 */
export async function buildVoiceGuild(server, { count = 3, guildName = 'Кухня', nicknames = [] } = {}) {
  const users = [];
  for (let i = 0; i < count; i += 1) users.push(await registerUser(server, { nickname: nicknames[i] || `Голос ${i + 1}` }));
  const [owner, ...guests] = users;
  for (const guest of guests) {
    await ok(await api(server, 'POST', '/api/friends/request', { token: owner.token, body: { friendCode: guest.user.friendCode } }), 'friend request');
    await ok(await api(server, 'POST', '/api/friends/request', { token: guest.token, body: { friendCode: owner.user.friendCode } }), 'friend accept');
  }
  const guild = (await ok(await api(server, 'POST', '/api/guilds', { token: owner.token, body: { name: guildName } }), 'guild')).guild;
  for (const guest of guests) {
    await ok(await api(server, 'POST', `/api/guilds/${guild.id}/invite`, { token: owner.token, body: { friendId: guest.user.id } }), 'invite');
    const social = await ok(await api(server, 'GET', '/api/social', { token: guest.token }), 'social');
    const invite = social.guilds.invites.find((i) => Number(i.guildId ?? guild.id) === Number(guild.id));
    await ok(await api(server, 'POST', `/api/guild-invites/${invite.inviteId}/respond`, { token: guest.token, body: { accept: true } }), 'accept');
  }
  for (const [name, password] of [['Эфир', ''], ['Штаб', CHANNEL_PASSWORD]]) {
    await ok(await api(server, 'POST', `/api/guilds/${guild.id}/channels`, { token: owner.token, body: { name, kind: 'voice', password } }), `channel ${name}`);
  }
  const social = await ok(await api(server, 'GET', '/api/social', { token: owner.token }), 'social');
  const channels = social.guilds.guilds.find((g) => Number(g.id) === Number(guild.id)).channels;
  const open = channels.find((c) => c.kind === 'voice' && c.name === 'Эфир');
  const locked = channels.find((c) => c.kind === 'voice' && c.name === 'Штаб');
  assert.ok(open && locked?.protected, `voice channels: ${JSON.stringify(channels)}`);
  return { users, guild, open, locked };
}

/**
 * Init script: keeps every peer connection the page makes in `window.__voicePeers`; with `relayOnly`
 * every connection uses TURN relays only.
 */
export function peerConnectionSpy({ relayOnly = false } = {}) {
  return {
    fn: (forceRelay) => {
      const Original = window.RTCPeerConnection;
      window.__voicePeers = [];
      window.RTCPeerConnection = function SpiedPeerConnection(config = {}) {
        const pc = new Original(forceRelay ? { ...config, iceTransportPolicy: 'relay' } : config);
        window.__voicePeers.push(pc);
        return pc;
      };
      window.RTCPeerConnection.prototype = Original.prototype;
    },
    arg: relayOnly,
  };
}

/** Facts of every open peer connection of a page: state, inbound audio bytes, local candidate type. */
export function voiceStats(page) {
  return page.evaluate(async () => {
    const out = [];
    for (const pc of window.__voicePeers || []) {
      if (pc.connectionState === 'closed' || pc.signalingState === 'closed') continue;
      const report = await pc.getStats();
      let bytes = 0;
      let pairLocal = null;
      const byId = new Map();
      report.forEach((entry) => byId.set(entry.id, entry));
      report.forEach((entry) => {
        if (entry.type === 'inbound-rtp' && (entry.kind === 'audio' || entry.mediaType === 'audio')) bytes += entry.bytesReceived || 0;
        if (entry.type === 'candidate-pair' && entry.nominated && entry.state === 'succeeded') pairLocal = byId.get(entry.localCandidateId)?.candidateType || null;
      });
      out.push({ state: pc.connectionState, bytes, localCandidateType: pairLocal });
    }
    return out;
  });
}

/**
 * Waits until the page holds `expected` open connections, all connected, and each one's inbound audio
 * bytes grew between two readings.
 */
export async function waitForFlowingAudio(page, expected, { timeoutMs = 30000 } = {}) {
  const started = Date.now();
  let last = [];
  for (;;) {
    const first = await voiceStats(page);
    if (first.length === expected && first.every((s) => s.state === 'connected')) {
      await page.waitForTimeout(700); // audio flows in real time: two readings apart
      const second = await voiceStats(page);
      if (second.length === expected && second.every((s, i) => s.state === 'connected' && s.bytes > first[i].bytes && first[i].bytes >= 0)) return second;
      last = second;
    } else {
      last = first;
    }
    if (Date.now() - started > timeoutMs) throw new Error(`audio did not flow on ${expected} connections: ${JSON.stringify(last)}`);
    await page.waitForTimeout(300);
  }
}

/** Names on the participant cards of a page, own card first. */
export function participantNames(page) {
  return page.$$eval('#participants .participant .participant-name', (nodes) => nodes.map((n) => n.textContent));
}

export async function waitForParticipants(page, count, timeout = 20000) {
  await page.waitForFunction((n) => document.querySelectorAll('#participants .participant').length === n
    && document.getElementById('participantCount')?.textContent === String(n), count, { timeout });
}

/** Opens a guild from the rail and a voice channel's preview from its channel list, as a user does. */
export async function openVoicePreview(page, guildName, channelName) {
  await page.locator('#guildsList .guild-row', { hasText: guildName }).click();
  await page.locator('#guildVoiceChannels .channel-row', { hasText: channelName }).locator('.channel-open').click();
  await page.waitForSelector('#mrVoicePreview:not([hidden]) #mrPreviewJoin');
}

/** Clicks through to a voice channel and waits until the server answered the join. */
export async function joinByClick(page, guildName, channelName) {
  await openVoicePreview(page, guildName, channelName);
  await page.click('#mrPreviewJoin');
}

export async function waitForJoined(page, channelId, timeout = 20000) {
  await page.waitForFunction(async (id) => {
    const { state } = await import('/core/shared.js');
    return Number(state.activeVoiceChannel?.id) === id;
  }, Number(channelId), { timeout });
}

/** Inbound audio level per remote account on `page`, read from its peer records and connections. */
export function inboundLevels(page) {
  return page.evaluate(async () => {
    const { state } = await import('/core/shared.js');
    const out = {};
    for (const peer of state.peers.values()) {
      if (!peer.pc) continue;
      const report = await peer.pc.getStats();
      let level = 0;
      report.forEach((entry) => {
        if (entry.type === 'inbound-rtp' && entry.kind === 'audio') level = Math.max(level, entry.audioLevel ?? 0);
      });
      out[peer.name] = level;
    }
    return out;
  });
}

export async function waitForLevel(page, name, check, what, timeoutMs = 20000) {
  const started = Date.now();
  let last = null;
  while (Date.now() - started < timeoutMs) {
    last = (await inboundLevels(page))[name];
    if (last !== undefined && check(last)) return last;
    await page.waitForTimeout(250);
  }
  throw new Error(`${what}: level of ${name} stayed ${last}`);
}

/**
 * Waits until `name` stays silent on `page` for `quietMs`: longer than the pauses of the generated voices,
 * so a pause in the talk is not taken for a closed microphone.
 */
export async function waitForSilence(page, name, what, { quietMs = 2500, timeoutMs = 20000 } = {}) {
  const started = Date.now();
  let quietSince = null;
  let last = null;
  while (Date.now() - started < timeoutMs) {
    last = (await inboundLevels(page))[name];
    if (last !== undefined && last < 0.001) {
      quietSince ??= Date.now();
      if (Date.now() - quietSince >= quietMs) return;
    } else {
      quietSince = null;
    }
    await page.waitForTimeout(200);
  }
  throw new Error(`${what}: ${name} was not silent for ${quietMs} ms (last level ${last})`);
}
