// Helpers for the voice channel tests: a guild with members on open sockets, and the voice requests.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { api, registerUser, openSocket } from '../../../tests/support/server.mjs';
import { createGuild, joinGuild } from './community.mjs';

/** One user with an open socket; `id` is the connection id the others see. */
export async function connectedUser(server, nickname) {
  const user = await registerUser(server, { nickname });
  const socket = await openSocket(server, user.token);
  return { ...user, socket, id: socket.welcome.self.id };
}

/** A guild owned by the first of `nicknames`, the rest members; each on an open socket. */
export async function voiceGuild(server, ...nicknames) {
  const users = [];
  for (const nickname of nicknames) users.push(await connectedUser(server, nickname));
  const guild = await createGuild(server, users[0]);
  if (users.length > 1) await joinGuild(server, users[0], guild.id, ...users.slice(1));
  return { guild, users, voice: guild.channels.find((c) => c.kind === 'voice') };
}

export async function createVoiceChannel(server, owner, guildId, name, password = '') {
  const res = await api(server, 'POST', `/api/guilds/${guildId}/channels`, {
    token: owner.token, body: { name, kind: 'voice', password },
  });
  assert.equal(res.status < 300, true, `channel not created: ${res.text}`);
  const snapshot = await api(server, 'GET', '/api/social', { token: owner.token });
  const guild = snapshot.body.guilds.guilds.find((g) => g.id === guildId);
  return guild.channels.find((c) => c.name === name);
}

const isVoiceAnswer = (m) => m.type === 'voice-switched' || m.type === 'error';

/** Sends switch-voice-channel and resolves with the answer: voice-switched or error. */
export function switchVoice(user, channelId, password) {
  const frame = { type: 'switch-voice-channel', channelId };
  if (password !== undefined) frame.password = password;
  user.socket.send(frame);
  return user.socket.next(isVoiceAnswer);
}

export async function joinVoice(user, channelId, password = '') {
  const answer = await switchVoice(user, channelId, password);
  assert.equal(answer.type, 'voice-switched', `join refused: ${JSON.stringify(answer)}`);
  assert.equal(answer.channel?.id, channelId);
  return answer;
}

/** Gives a member a guild role straight in the database (the role routes belong to a later feature). */
export function setGuildRole(server, guildId, userId, role) {
  execFileSync('sqlite3', [path.join(server.dataDir, 'murmelo.db'),
    `.timeout 5000`, `UPDATE guild_members SET role = '${role}' WHERE guild_id = ${Number(guildId)} AND user_id = ${Number(userId)};`]);
}

export const peerIds = (answer) => answer.peers.map((p) => p.id);
