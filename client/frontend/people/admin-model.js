// Rules of the administration list: the records made safe, search, the card's badges and buttons,
// the dates and the questions asked before each action.

export const ADMIN_TEXTS = Object.freeze({
  beforeLoad: 'Список пользователей загрузится при открытии настроек.',
  loading: 'Загружаем пользователей…',
  nothingFound: 'Ничего не найдено.',
  loadFailed: 'Не удалось загрузить пользователей',
  actionFailed: 'Административная операция не выполнена',
  resetDone: 'Пароль сброшен. Временный пароль показан один раз.',
  sessionsDone: 'Все сессии пользователя завершены',
  granted: 'Права администратора выданы',
  revoked: 'Права администратора сняты',
  copied: 'Временный пароль скопирован',
  copyFailed: 'Не удалось скопировать пароль',
});

export const ADMIN_SEARCH_MAX = 64;

function text(value) {
  return typeof value === 'string' ? value : '';
}

function count(value) {
  const n = Number(value);
  return Number.isSafeInteger(n) && n > 0 ? n : 0;
}

/** One administration user record with every field of a known type; null without a usable id. */
export function normalizeAdminUser(record) {
  if (!record || typeof record !== 'object') return null;
  const id = count(record.id);
  if (!id) return null;
  return {
    id,
    login: text(record.login),
    nickname: text(record.nickname).trim(),
    isAdmin: record.isAdmin === true,
    online: record.online === true,
    mustChangePassword: record.mustChangePassword === true,
    self: record.self === true,
    createdAt: count(record.createdAt),
    lastLoginAt: count(record.lastLoginAt),
    activeSessions: count(record.activeSessions),
  };
}

/** The `users` of a list reply; anything but a list is an empty list. */
export function adminUsersFromReply(reply) {
  return Array.isArray(reply?.users) ? reply.users.map(normalizeAdminUser).filter(Boolean) : [];
}

/** Russian short date and time of a seconds value; "—" for 0, missing or unformattable. */
export function formatAdminDate(seconds) {
  const n = Number(seconds);
  if (!Number.isFinite(n) || n <= 0) return '—';
  try {
    const date = new Date(n * 1000);
    if (Number.isNaN(date.getTime())) return '—';
    return date.toLocaleString('ru-RU', { dateStyle: 'short', timeStyle: 'short' });
  } catch {
    return '—';
  }
}

/** Users whose nickname or login contains the search text, ignoring case. */
export function filterAdminUsers(users, search) {
  const needle = String(search ?? '').trim().toLocaleLowerCase('ru');
  if (!needle) return users;
  return users.filter((user) => `${user.nickname}\n${user.login}`.toLocaleLowerCase('ru').includes(needle));
}

export function isOwnAccount(user, ownId) {
  return user.self || (Number(ownId) > 0 && user.id === Number(ownId));
}

/** What one card shows: name lines, badges, the facts line and the three buttons. */
export function adminCardModel(user, ownId) {
  const own = isOwnAccount(user, ownId);
  const badges = [];
  if (user.isAdmin) badges.push({ text: 'Админ', kind: 'admin' });
  badges.push(user.online ? { text: 'Онлайн', kind: 'online' } : { text: 'Офлайн', kind: 'offline' });
  if (user.mustChangePassword) badges.push({ text: 'Смена пароля', kind: 'password' });
  if (own) badges.push({ text: 'Это ты', kind: 'self' });
  return {
    name: user.nickname || 'Без ника',
    login: `@${user.login}`,
    badges,
    facts: `Регистрация: ${formatAdminDate(user.createdAt)} · Последний вход: ${formatAdminDate(user.lastLoginAt)} · Сессий: ${user.activeSessions}`,
    buttons: [
      { action: 'reset', text: 'Сбросить пароль', danger: false },
      { action: 'sessions', text: 'Завершить сессии', danger: false },
      user.isAdmin ? { action: 'role', text: 'Убрать админа', danger: true } : { action: 'role', text: 'Сделать админом', danger: false },
    ],
    disabled: own,
  };
}

/** The question asked before an action, its request and its success text. */
export function adminActionPlan(action, user) {
  const who = `${user.nickname} (@${user.login})`;
  const base = `/api/admin/users/${user.id}`;
  if (action === 'reset') {
    return {
      question: `Сбросить пароль для ${who}? Все его активные сессии будут завершены.`,
      path: `${base}/reset-password`, method: 'POST', body: undefined, done: ADMIN_TEXTS.resetDone,
    };
  }
  if (action === 'sessions') {
    return { question: `Завершить все сессии ${who}?`, path: `${base}/revoke-sessions`, method: 'POST', body: undefined, done: ADMIN_TEXTS.sessionsDone };
  }
  if (action === 'role') {
    const grant = !user.isAdmin;
    return {
      question: `${grant ? 'Выдать' : 'Снять'} права администратора для ${who}?`,
      path: `${base}/role`, method: 'PATCH', body: { isAdmin: grant }, done: grant ? ADMIN_TEXTS.granted : ADMIN_TEXTS.revoked,
    };
  }
  return null;
}

/** How the temporary-password dialog names the user. */
export function tempPasswordUserLabel(user) {
  const login = text(user?.login);
  const nickname = text(user?.nickname).trim();
  return nickname ? `${nickname} (@${login})` : `@${login}`;
}
