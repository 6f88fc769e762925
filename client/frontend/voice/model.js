// Pure decisions of the voice channel session: which channel a click means, what a server answer
// changes, the password prompt and the preview texts. No document, no state object, no network.

import { normalizeActivityType } from '../core/social-model.js';

export const ACTIVITY_TEXT_MAX = 80;
export const VOICE_PASSWORD_MAX = 64;

export const TEXT_NO_ACCESS = 'Нет доступа к подключению в этот канал';
export const TEXT_NO_CONNECTION = 'Нет соединения с сервером';
export const TEXT_PREPARE_FAILED = 'Не удалось подготовить голосовой канал. Текстовый чат продолжит работать.';
export const TEXT_LEFT_VOICE = 'Ты вышел из голосового канала';
export const TEXT_KICKED = 'Тебя отключили от голосового канала';
export const TEXT_KICK_OK = 'Пользователь отключён от голосового канала';
export const TEXT_KICK_GONE = 'Пользователь уже не в этом голосовом канале';
export const TEXT_ENTER_PASSWORD = 'Введи пароль канала';
export const TEXT_SERVER_ERROR = 'Ошибка сервера';

function guildsOf(social) {
  return Array.isArray(social?.guilds) ? social.guilds : [];
}

function channelsOf(guild) {
  return Array.isArray(guild?.channels) ? guild.channels : [];
}

/** The voice channel with that id and the guild holding it, or null. */
export function findVoiceChannel(social, channelId) {
  const id = Number(channelId);
  if (!Number.isInteger(id) || id <= 0) return null;
  for (const guild of guildsOf(social)) {
    const channel = channelsOf(guild).find((c) => c && c.kind === 'voice' && Number(c.id) === id);
    if (channel) return { guild, channel };
  }
  return null;
}

/** The channel id of a join request as a number: 0 for leave, NaN for anything unusable. */
export function channelIdOf(value) {
  if (value === null || value === undefined || value === '') return Number.NaN;
  const id = Number(value);
  return Number.isInteger(id) && id >= 0 ? id : Number.NaN;
}

/**
 * The first refusal of a join request, in the order the checks run, or null when the request goes
 * out. `stage` tells the caller how far to go: 'refuse' (toast `text`), 'view-only' (leave), 'silent'
 * (already joined or pending), 'password' (open the dialog), 'send'.
 */
export function joinDecision({ channelId, found, connected, activeId, pendingId, password }) {
  const id = channelIdOf(channelId);
  if (Number.isNaN(id)) return { stage: 'refuse', text: TEXT_NO_ACCESS };
  if (id !== 0 && (!found || found.channel.canConnect === false)) return { stage: 'refuse', text: TEXT_NO_ACCESS };
  if (id === 0) return { stage: 'view-only' };
  if (!connected) return { stage: 'refuse', text: TEXT_NO_CONNECTION, showView: true };
  if (Number(activeId) === id || Number(pendingId) === id) return { stage: 'silent', showView: true };
  if (found.channel.protected && (password === null || password === undefined)) return { stage: 'password', showView: true };
  return { stage: 'send', showView: true };
}

/** The sound a switch answer plays: arriving anywhere is "join", leaving is "leave", a repeat nothing. */
export function switchSound(previousId, nextId) {
  const before = Number(previousId) || 0;
  const after = Number(nextId) || 0;
  if (before === after) return null;
  return after ? 'join' : 'leave';
}

/** An empty repeat of the joined channel while connections exist must not tear them down. */
export function isDuplicateSnapshot(previousId, nextId, peers, peerCount) {
  const before = Number(previousId) || 0;
  return before !== 0 && before === (Number(nextId) || 0) && Array.isArray(peers) && peers.length === 0 && peerCount > 0;
}

export function switchedToastText(channel) {
  return channel ? `Голос: ${channel.name || ''}` : TEXT_LEFT_VOICE;
}

/** Title and placeholder of the password dialog. */
export function passwordPrompt(channel, wrong) {
  return {
    title: channel?.name || 'канал',
    heading: `Войти в ${channel?.name || 'канал'}`,
    placeholder: wrong ? 'Неверный пароль — попробуй ещё раз' : 'Пароль канала',
  };
}

/** What confirming the password dialog does with the typed value. */
export function passwordConfirmDecision(pendingChannelId, rawValue) {
  if (!Number(pendingChannelId)) return { action: 'close' };
  const password = String(rawValue ?? '').slice(0, VOICE_PASSWORD_MAX);
  if (!password) return { action: 'refuse', text: TEXT_ENTER_PASSWORD };
  return { action: 'join', channelId: Number(pendingChannelId), password };
}

function text(value) {
  return typeof value === 'string' ? value : '';
}

/** A participant descriptor from the server, with every field in its type; null when it has no id. */
export function normalizeDescriptor(raw) {
  if (!raw || typeof raw !== 'object') return null;
  const id = typeof raw.id === 'number' && Number.isFinite(raw.id) ? String(raw.id) : text(raw.id);
  if (!id || id.length > 128) return null;
  const userId = Number(raw.userId);
  return {
    id,
    name: text(raw.name),
    avatar: text(raw.avatar),
    userId: Number.isInteger(userId) && userId > 0 ? userId : 0,
    activityType: normalizeActivityType(raw.activityType),
    activityText: text(raw.activityText).slice(0, ACTIVITY_TEXT_MAX),
  };
}

/** The descriptors of a snapshot in their order, without malformed entries, duplicates or the own id. */
export function snapshotPeers(rawPeers, selfId) {
  const seen = new Set();
  const out = [];
  for (const raw of Array.isArray(rawPeers) ? rawPeers : []) {
    const peer = normalizeDescriptor(raw);
    if (!peer || seen.has(peer.id) || (selfId !== null && selfId !== undefined && peer.id === String(selfId))) continue;
    seen.add(peer.id);
    out.push(peer);
  }
  return out;
}

/** The channel record of a switch answer, or null for none (anything without a usable id). */
export function snapshotChannel(raw) {
  if (!raw || typeof raw !== 'object') return null;
  const id = Number(raw.id);
  if (!Number.isInteger(id) || id <= 0) return null;
  return { ...raw, id };
}

/** The line under a participant's name for a connection state. */
export function connectionStateText(connectionState, activityText) {
  switch (connectionState) {
    case 'connected': return activityText || 'в голосе';
    case 'connecting': return 'подключение…';
    case 'failed': return 'ошибка соединения';
    case 'disconnected': return 'соединение потеряно';
    case 'closed': return 'отключён';
    default: return String(connectionState ?? '');
  }
}

/** The kick item of a profile: shown only inside the same channel and with the right over the member. */
export function mayKick({ viewerRole, memberRole, memberVoiceChannelId, activeChannelId }) {
  const channelId = Number(activeChannelId) || 0;
  if (!channelId || Number(memberVoiceChannelId) !== channelId) return false;
  if (viewerRole === 'owner') return memberRole !== 'owner';
  if (viewerRole === 'admin') return memberRole === 'member';
  return false;
}

export function kickQuestion(nickname) {
  return `Отключить ${nickname || 'пользователя'} от текущего голосового канала?`;
}

/** What the main header shows while the preview of a channel (or a vanished one) is open. */
export function previewHeader(found) {
  return { icon: 'headphones', title: found?.channel?.name || 'Голосовой канал', label: 'ПРОСМОТР КАНАЛА' };
}

/** Every text of the voice preview for a channel (or a vanished one) and the client's position. */
export function previewView({ found, activeId, selfId, members }) {
  const channel = found?.channel || null;
  const guild = found?.guild || null;
  const id = Number(channel?.id) || 0;
  const joined = Boolean(id) && Number(activeId) === id;
  const elsewhere = !joined && Boolean(Number(activeId));
  const canConnect = channel ? channel.canConnect !== false : false;
  let hint = 'Посмотрите, кто здесь. Микрофон включится только после подключения.';
  if (joined) hint = 'Вы уже в этом голосовом канале.';
  else if (channel?.protected) hint = 'Для подключения потребуется пароль канала.';
  if (channel && !canConnect) hint = 'Ваша роль не разрешает подключение к этому каналу.';
  let joinLabel = 'Подключиться к голосу';
  if (joined) joinLabel = 'Открыть голосовой канал';
  else if (elsewhere) joinLabel = 'Перейти в этот канал';
  const present = (Array.isArray(members) ? members : []).filter((m) => id && Number(m?.voiceChannelId) === id);
  const header = previewHeader(found);
  return {
    name: channel?.name || 'Канал недоступен',
    context: guild?.name || 'Голосовой канал',
    title: header.title,
    label: header.label,
    hint,
    joinLabel,
    joined,
    joinDisabled: !channel || selfId === null || selfId === undefined || !canConnect,
    members: present,
  };
}
