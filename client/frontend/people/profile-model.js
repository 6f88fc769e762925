// Rules of the own profile: the editor's checks and the request body, the activity choices, and
// which relation gives which actions in another user's profile dialog.

import { normalizeActivityType } from '../core/social-model.js';

export const PROFILE_LIMITS = Object.freeze({ nickname: 32, about: 240, activityText: 80 });
export const NICKNAME_MIN = 2;

export const ACTIVITY_OPTIONS = Object.freeze([
  Object.freeze({ value: '', label: 'Нет активности' }),
  Object.freeze({ value: 'playing', label: '🎮 Играет' }),
  Object.freeze({ value: 'listening', label: '🎵 Слушает' }),
  Object.freeze({ value: 'watching', label: '👀 Смотрит' }),
  Object.freeze({ value: 'custom', label: '💬 Своя активность' }),
]);

export const PROFILE_TEXTS = Object.freeze({
  nicknameShort: 'Никнейм должен содержать минимум 2 символа',
  nicknameLong: 'Никнейм должен быть не длиннее 32 символов',
  nicknameIsLogin: 'Логин и никнейм должны отличаться',
  aboutLong: 'Текст «О себе» должен быть не длиннее 240 символов',
  activityLong: 'Активность должна быть не длиннее 80 символов',
  saved: 'Профиль сохранён',
  savedLocalActivity: 'Профиль сохранён. Активность синхронизируется после обновления сервера.',
  saveFailed: 'Не удалось сохранить профиль',
  avatarFailed: 'Не удалось обработать аватар',
});

/**
 * Checks the editor's input and builds the PATCH body. Texts longer than their limit are refused
 * with a message rather than cut, so nothing the user wrote disappears unseen.
 * @returns {{problem: string, body: object|null}}
 */
export function profileSaveRequest({ nickname, login, about, activityType, activityText, avatar }) {
  const name = String(nickname ?? '').trim();
  const aboutText = String(about ?? '').trim();
  const type = normalizeActivityType(activityType);
  const activity = type ? String(activityText ?? '').trim() : '';
  let problem = '';
  if (name.length < NICKNAME_MIN) problem = PROFILE_TEXTS.nicknameShort;
  else if (name.length > PROFILE_LIMITS.nickname) problem = PROFILE_TEXTS.nicknameLong;
  else if (name.toLowerCase() === String(login ?? '').toLowerCase()) problem = PROFILE_TEXTS.nicknameIsLogin;
  else if (aboutText.length > PROFILE_LIMITS.about) problem = PROFILE_TEXTS.aboutLong;
  else if (activity.length > PROFILE_LIMITS.activityText) problem = PROFILE_TEXTS.activityLong;
  if (problem) return { problem, body: null };
  return {
    problem: '',
    body: { nickname: name, avatar: typeof avatar === 'string' ? avatar : '', about: aboutText, activityType: type, activityText: activity },
  };
}

/** True when a returned user record shows that the server keeps activities at all. */
export function serverStoresActivity(user) {
  return Boolean(user) && (Object.hasOwn(user, 'activityType') || Object.hasOwn(user, 'activity_type'));
}

export const VIEW_PROFILE_TEXTS = Object.freeze({
  loadingName: 'Загрузка…',
  loadingAbout: 'Загружаем профиль…',
  noName: 'Пользователь',
  noCode: '#------',
  noAbout: 'Пользователь пока ничего о себе не написал.',
  online: '● Онлайн',
  offline: '○ Офлайн',
  unavailable: 'Профиль недоступен',
  loadFailed: 'Не удалось открыть профиль',
  actionFailed: 'Действие с профилем не выполнено',
  outgoing: 'Запрос в друзья уже отправлен',
  incoming: 'Этот пользователь уже отправил тебе запрос. Прими его в разделе «Друзья».',
  removed: 'Удалён из друзей',
  nowFriends: 'Вы теперь друзья',
  requestSent: 'Запрос в друзья отправлен',
  openAvatar: 'Увеличить аватар',
});

/**
 * The actions of a viewed profile by relation: buttons `{action, label, danger?}` and notes `{note}`.
 * Guild and voice actions are added by their own modules; the music bot's by the bot's.
 */
export function profileActions(profile) {
  const friendship = profile?.friendship;
  const remove = { action: 'remove', label: 'Удалить из друзей', danger: true };
  const add = { action: 'add', label: 'Добавить в друзья' };
  if (profile?.isBot) return friendship === 'friends' ? [remove] : [add];
  if (friendship === 'friends') return [{ action: 'dm', label: 'Написать' }, remove];
  if (friendship === 'outgoing') return [{ note: VIEW_PROFILE_TEXTS.outgoing }];
  if (friendship === 'incoming') return [{ note: VIEW_PROFILE_TEXTS.incoming }];
  return [add];
}

/** The question before unfriending from a profile. */
export function removeFriendQuestion(nickname) {
  return `Удалить ${nickname || 'пользователя'} из друзей?`;
}

const ROLE_NAMES = Object.freeze({ owner: 'Владелец', admin: 'Администратор', member: 'Участник' });

function viewerRole(guild) {
  const role = String(guild?.myRole ?? '');
  if (role === 'owner' || role === 'admin' || role === 'member') return role;
  if (guild?.isOwner) return 'owner';
  return guild?.isAdmin ? 'admin' : 'member';
}

function memberRoleIn(member, guild) {
  const role = String(member?.role ?? '');
  if (role === 'owner' || role === 'admin' || role === 'member') return role;
  return Number(member?.id) === Number(guild?.ownerId) ? 'owner' : 'member';
}

/** The viewed user's place in the active guild, or null when they are not a member of it. */
export function guildProfileContext(guild, userId) {
  const id = Number(userId);
  const members = Array.isArray(guild?.members) ? guild.members : [];
  const member = id ? members.find((m) => Number(m?.id) === id) : null;
  if (!member) return null;
  return {
    guildId: Number(guild.id) || 0,
    guildName: guild.name || 'Сервер',
    viewerRole: viewerRole(guild),
    memberRole: memberRoleIn(member, guild),
    voiceChannelId: Number(member.voiceChannelId) || 0,
  };
}

/** The guild line of a profile: the guild name and the member's role. */
export function guildProfileLine(context) {
  return `${context.guildName} · ${ROLE_NAMES[context.memberRole] || ROLE_NAMES.member}`;
}

/**
 * Guild actions on a member: the owner acts on anybody but the owner, an administrator on plain
 * members only. (The voice kick is the voice feature's own.)
 */
export function guildMemberActions(context) {
  if (!context) return [];
  const owner = context.viewerRole === 'owner' && context.memberRole !== 'owner';
  const admin = context.viewerRole === 'admin' && context.memberRole === 'member';
  if (!owner && !admin) return [];
  const kick = { action: 'guild-kick', label: 'Удалить с сервера', danger: true };
  if (!owner) return [kick];
  return [{ action: 'guild-role', label: context.memberRole === 'admin' ? 'Снять права админа' : 'Выдать права админа' }, kick];
}
