// Helpers for tests of guilds, invitations and messages.
import assert from 'node:assert/strict';
import { api } from '../../../tests/support/server.mjs';

function ok(res) {
  assert.ok(res.status >= 200 && res.status < 300, `expected success, got HTTP ${res.status}: ${res.text}`);
  return res.body;
}

export const social = async (server, user) => ok(await api(server, 'GET', '/api/social', { token: user.token }));

/** Creates a guild owned by `owner`; returns its record from the snapshot (channels included). */
export async function createGuild(server, owner, name = 'Наша компания') {
  const created = ok(await api(server, 'POST', '/api/guilds', { token: owner.token, body: { name } }));
  const snapshot = await social(server, owner);
  const guild = snapshot.guilds.guilds.find((g) => g.id === created.guild.id);
  assert.ok(guild, `guild ${created.guild.id} missing from the owner's snapshot`);
  return guild;
}

export const textChannelOf = (guild) => guild.channels.find((c) => c.kind === 'text');

/** Makes an invite link as `manager`; returns the link record. */
export async function createLink(server, manager, guildId, body = { expiresHours: 0, maxUses: 0 }) {
  return ok(await api(server, 'POST', `/api/guilds/${guildId}/invite-links`, { token: manager.token, body })).invite;
}

/** Brings each user into the guild through one fresh link of the owner. */
export async function joinGuild(server, owner, guildId, ...users) {
  const link = await createLink(server, owner, guildId);
  for (const user of users) {
    ok(await api(server, 'POST', `/api/invite-links/${link.code}/join`, { token: user.token }));
  }
  return link;
}

/** A real 24×16 JPEG: the server decodes every picture in full. */
export const PICTURE_BYTES = Buffer.from(
  '/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAYEBQYFBAYGBQYHBwYIChAKCgkJChQODwwQFxQYGBcUFhYaHSUfGhsjHBYWICwgIyYnKSopGR8tMC0oMCUoKSj/2wBDAQcHBwoIChMKChMoGhYaKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCj/wAARCAAQABgDASIAAhEBAxEB/8QAFgABAQEAAAAAAAAAAAAAAAAAAAYH/8QAFhABAQEAAAAAAAAAAAAAAAAAABRh/8QAFQEBAQAAAAAAAAAAAAAAAAAAAAb/xAAWEQADAAAAAAAAAAAAAAAAAAAAFmL/2gAMAwEAAhEDEQA/AMrs0s1PWaWasESS9c6KGzRPWaCJIc6P/9k=',
  'base64',
);
export const pictureAddress = (bytes = PICTURE_BYTES) => `data:image/jpeg;base64,${bytes.toString('base64')}`;

/** A forged JPEG: start of image, a frame header claiming the size, no image data, end. */
export function jpegBytes({ width = 16, height = 16, padding = 0 } = {}) {
  const frame = [0xFF, 0xC0, 0x00, 0x11, 0x08, height >> 8, height & 0xFF, width >> 8, width & 0xFF, 0x03,
    0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01];
  return Buffer.concat([Buffer.from([0xFF, 0xD8]), Buffer.from(frame), Buffer.alloc(padding, 0x55), Buffer.from([0xFF, 0xD9])]);
}

export const jpegAddress = (options) => `data:image/jpeg;base64,${jpegBytes(options).toString('base64')}`;

export const sendDm = (server, from, to, body) => api(server, 'POST', `/api/dm/${to.user.id}`, { token: from.token, body });
export const sendToChannel = (server, from, channelId, body) => api(server, 'POST', `/api/channels/${channelId}/messages`, {
  token: from.token, body,
});
