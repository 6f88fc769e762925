// The social snapshot as plain data: its shape, the activity vocabulary and
// the people-search rule. No DOM here, so every panel and test can share it.

import { blankSocial } from './shared.js';

export const ACTIVITY_TYPES = Object.freeze(['playing', 'listening', 'watching', 'custom']);

const ACTIVITY_PREFIX = {
  playing: '🎮 Играет в ',
  listening: '🎵 Слушает ',
  watching: '👀 Смотрит ',
  custom: '💬 ',
};

// The initial snapshot; also what sign-out resets to.
export const emptySocial = blankSocial;

function asObject(value) {
  return value && typeof value === 'object' && !Array.isArray(value) ? value : {};
}

// Anything that is not a list of records becomes an empty list.
function asRecordList(value) {
  return Array.isArray(value) ? value.filter((item) => item && typeof item === 'object' && !Array.isArray(item)) : [];
}

function asCount(value) {
  const n = Number(value);
  return Number.isFinite(n) && n > 0 ? Math.floor(n) : 0;
}

export function normalizeSocialSnapshot(reply) {
  const top = asObject(reply);
  const friends = asObject(top.friends);
  const guilds = asObject(top.guilds);
  return {
    friends: asRecordList(friends.friends),
    incoming: asRecordList(friends.incoming),
    outgoing: asRecordList(friends.outgoing),
    conversations: asRecordList(top.conversations),
    guilds: asRecordList(guilds.guilds),
    guildInvites: asRecordList(guilds.invites),
    canCreateGuild: guilds.canCreate !== false,
    ownedGuildCount: asCount(guilds.ownedCount),
    guildCreateLimit: asCount(guilds.createLimit) || 5,
  };
}

export function normalizeActivityType(value) {
  const type = String(value ?? '').trim().toLowerCase();
  return ACTIVITY_TYPES.includes(type) ? type : '';
}

function firstText(...values) {
  for (const value of values) {
    if (typeof value === 'string' && value.trim()) return value;
  }
  return '';
}

export function activityTextFor(record, fallback = '') {
  const type = normalizeActivityType(firstText(record?.activityType, record?.activity_type));
  const text = firstText(record?.activityText, record?.activity_text).trim();
  if (!type || !text) return fallback;
  return ACTIVITY_PREFIX[type] + text;
}

export function friendCodeOf(record) {
  const code = record?.friendCode || record?.friend_code;
  return typeof code === 'string' || typeof code === 'number' ? String(code) : '';
}

// Matches on nickname, friend code and the shown activity line ("играет" finds players).
export function matchesPeopleSearch(record, searchText) {
  const needle = String(searchText ?? '').trim().toLowerCase();
  if (!needle) return true;
  const haystack = [record?.nickname ?? '', friendCodeOf(record), activityTextFor(record, '')].join(' ').toLowerCase();
  return haystack.includes(needle);
}

export function findFriendOrPartner(social, userId) {
  const id = Number(userId);
  if (!id) return null;
  return (social?.friends || []).find((f) => Number(f.id) === id)
    || (social?.conversations || []).find((c) => Number(c.id) === id)
    || null;
}

// A member's built-in role; the guild owner counts as owner even without the field.
export function memberRole(member, guild) {
  const role = String(member?.role ?? '');
  if (role === 'owner' || role === 'admin' || role === 'member') return role;
  return Number(member?.id) && Number(member.id) === Number(guild?.ownerId) ? 'owner' : 'member';
}

export function isGuildManager(guild) {
  return Boolean(guild?.isOwner || guild?.isAdmin || guild?.myRole === 'owner' || guild?.myRole === 'admin');
}

export function isGuildOwner(guild) {
  return Boolean(guild?.isOwner || guild?.myRole === 'owner');
}

// The first six digits of the search text, when it holds that many (pre-fills the add dialog).
export function friendCodeFromSearch(text) {
  const digits = String(text ?? '').replace(/\D+/g, '');
  return digits.length >= 6 ? digits.slice(0, 6) : '';
}

export function socialPushToastText(message) {
  const reason = message?.reason;
  if (reason === 'friend-request') {
    return `${firstText(message.fromName) || 'Пользователь'} отправил запрос в друзья`;
  }
  if (reason === 'guild-invite') {
    return `${firstText(message.fromName) || 'Друг'} приглашает на сервер ${typeof message.guildName === 'string' ? message.guildName : ''}`;
  }
  return '';
}
