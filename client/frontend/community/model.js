// Guild rules as plain data: channel quotas, the create-guild control, rail subtitles, unread
// sums and invite-link states. No DOM here, so the panels and the tests share one source.

export const DEFAULT_CHANNEL_LIMIT = 20;
export const DEFAULT_GUILD_LIMIT = 5;
export const GUILD_NAME_MIN = 2;
export const GUILD_NAME_MAX = 48;
export const CHANNEL_NAME_MAX = 32;
export const CHANNEL_PASSWORD_MAX = 64;

export function guildChannels(guild) {
  return Array.isArray(guild?.channels) ? guild.channels.filter((c) => c && typeof c === 'object') : [];
}

export function guildMembers(guild) {
  return Array.isArray(guild?.members) ? guild.members.filter((m) => m && typeof m === 'object') : [];
}

export function normalizeChannelKind(kind) {
  return kind === 'voice' ? 'voice' : 'text';
}

/** How many channels of a kind the guild has, its limit, and whether the limit is reached. */
export function channelQuotaInfo(guild, kind) {
  const normalized = normalizeChannelKind(kind);
  const count = guildChannels(guild).filter((c) => c.kind === normalized).length;
  const configured = Number(guild?.channelLimits?.[normalized]);
  const limit = Number.isFinite(configured) && configured > 0 ? Math.floor(configured) : DEFAULT_CHANNEL_LIMIT;
  return { kind: normalized, count, limit, reached: count >= limit };
}

export function guildCreateLimit(social) {
  const n = Number(social?.guildCreateLimit);
  return Number.isFinite(n) && n > 0 ? n : DEFAULT_GUILD_LIMIT;
}

/** The create-guild control: disabled without a session or when the server forbids creating. */
export function guildCreateControl(social, authenticated) {
  const allowed = social?.canCreateGuild !== false;
  const limit = guildCreateLimit(social);
  return {
    disabled: !authenticated || !allowed,
    title: allowed
      ? `Создать свой сервер (${Number(social?.ownedGuildCount) || 0}/${limit})`
      : `Достигнут лимит: ${limit} серверов`,
  };
}

export function guildSubtitle(guild) {
  if (guild?.isOwner || guild?.myRole === 'owner') return 'твой сервер';
  const owner = String(guild?.ownerNickname ?? '');
  return guild?.myRole === 'admin' ? `администратор · владелец: ${owner}` : `владелец: ${owner}`;
}

function unreadOf(map, id) {
  if (!map) return 0;
  const value = map instanceof Map ? (map.get(id) ?? map.get(String(id)) ?? map.get(Number(id))) : map[id];
  const n = Number(value);
  return Number.isFinite(n) && n > 0 ? n : 0;
}

export function channelUnread(unreadChannels, channelId) {
  return unreadOf(unreadChannels, Number(channelId));
}

/** The sum of the unread counts of the guild's text channels. */
export function guildUnread(guild, unreadChannels) {
  return guildChannels(guild)
    .filter((c) => c.kind === 'text')
    .reduce((sum, c) => sum + channelUnread(unreadChannels, c.id), 0);
}

/** Badge text: nothing at 0, "99+" above 99. */
export function unreadBadgeText(count) {
  const n = Number(count) || 0;
  if (n <= 0) return '';
  return n > 99 ? '99+' : String(n);
}

/** Status of an invite link; revocation is tested first, then expiry, then the use limit. */
export function inviteLinkState(link, now = Date.now()) {
  const expiresAt = Number(link?.expiresAt) || 0;
  const maxUses = Number(link?.maxUses) || 0;
  const uses = Number(link?.uses) || 0;
  if (link?.revoked) return { active: false, text: 'отозвана' };
  if (expiresAt > 0 && expiresAt <= now) return { active: false, text: 'истекла' };
  if (maxUses > 0 && uses >= maxUses) return { active: false, text: 'лимит исчерпан' };
  return { active: true, text: `${uses} использ.` };
}

/** Friends who could be invited: not bots and not yet members of the guild. */
export function inviteCandidates(friends, guild) {
  const memberIds = new Set(guildMembers(guild).map((m) => Number(m.id)));
  return (Array.isArray(friends) ? friends : [])
    .filter((f) => f && !f.isBot && Number(f.id) && !memberIds.has(Number(f.id)));
}

export function findGuild(social, guildId) {
  const id = Number(guildId);
  if (!id) return null;
  return (Array.isArray(social?.guilds) ? social.guilds : []).find((g) => Number(g?.id) === id) || null;
}

/** The guild and channel of a channel id, searched in every guild. */
export function findGuildAndChannel(social, channelId) {
  const id = Number(channelId);
  if (!id) return null;
  for (const guild of Array.isArray(social?.guilds) ? social.guilds : []) {
    const channel = guildChannels(guild).find((c) => Number(c.id) === id);
    if (channel) return { guild, channel };
  }
  return null;
}

/** The guild name cut to its limit, or an error text when too short. */
export function checkGuildName(raw) {
  const name = String(raw ?? '').trim().slice(0, GUILD_NAME_MAX);
  if (Array.from(name).length < GUILD_NAME_MIN) return { error: 'Название слишком короткое' };
  return { name };
}

/** Name and password of a new channel; the password only ever goes with a voice channel. */
export function checkChannelInput(rawName, rawPassword, kind) {
  const name = String(rawName ?? '').trim().slice(0, CHANNEL_NAME_MAX);
  if (!name) return { error: 'Введи название канала' };
  const password = normalizeChannelKind(kind) === 'voice' ? String(rawPassword ?? '').slice(0, CHANNEL_PASSWORD_MAX) : '';
  return { name, password };
}

export function channelQuotaToast(quota) {
  return `${quota.kind === 'voice' ? 'Лимит голосовых каналов: ' : 'Лимит текстовых каналов: '}${quota.limit}`;
}
