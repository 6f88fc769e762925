// The signed-in user's account record and how a server user record is folded into it. Missing or
// malformed fields keep the current value, so a partial push never blanks the account.

import { blankAccount } from './shared.js';
import { normalizeActivityType } from './social-model.js';

const LOGIN_MAX = 32;
const NICKNAME_MAX = 32;
const ABOUT_MAX = 240;
const ACTIVITY_TEXT_MAX = 80;
const FRIEND_CODE_LENGTH = 6;

function isObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

// "Present" means the field exists and is not null.
function present(value) {
  return value !== undefined && value !== null;
}

function text(value) {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return '';
}

function positiveId(value) {
  const id = Number(value);
  return Number.isSafeInteger(id) && id > 0 ? id : 0;
}

function digits(value) {
  return text(value).replace(/\D+/g, '').slice(0, FRIEND_CODE_LENGTH);
}

// A yes/no field as stored by any server version: booleans, 0/1 and their texts. Anything else
// reads as no, so junk can never raise a flag such as isAdmin.
function flag(value) {
  if (typeof value === 'boolean') return value;
  if (typeof value === 'number') return Number.isFinite(value) && value !== 0;
  if (typeof value === 'string') return ['true', '1'].includes(value.trim().toLowerCase());
  return false;
}

function firstNonEmpty(...values) {
  for (const value of values) if (value) return value;
  return '';
}

/** A server user record applied onto the current account record; both may be partial or malformed. */
export function normalizeAccount(reply, current = blankAccount()) {
  const src = isObject(reply) ? reply : {};
  const cur = { ...blankAccount(), ...(isObject(current) ? current : {}) };
  const avatarGiven = typeof src.avatar === 'string';
  return {
    id: positiveId(src.id) || positiveId(cur.id),
    login: firstNonEmpty(text(src.login), text(cur.login)).slice(0, LOGIN_MAX),
    nickname: firstNonEmpty(text(src.nickname).trim(), text(src.name).trim(), text(cur.nickname).trim()).slice(0, NICKNAME_MAX),
    avatar: avatarGiven ? src.avatar : text(cur.avatar),
    about: (present(src.about) ? text(src.about) : text(cur.about)).trim().slice(0, ABOUT_MAX),
    activityType: normalizeActivityType(present(src.activityType) ? src.activityType : cur.activityType),
    activityText: (present(src.activityText) ? text(src.activityText) : text(cur.activityText)).trim().slice(0, ACTIVITY_TEXT_MAX),
    isAdmin: flag(present(src.isAdmin) ? src.isAdmin : cur.isAdmin),
    mustChangePassword: flag(present(src.mustChangePassword) ? src.mustChangePassword : cur.mustChangePassword),
    friendCode: digits(src.friendCode) || digits(cur.friendCode),
  };
}

/**
 * Fills a missing activity from the locally kept one (saved while the server did not store
 * activities). `stored` is the parsed local entry for the account's login, or null.
 */
export function completePendingActivity(account, stored) {
  if ((account.activityType && account.activityText) || !isObject(stored)) return account;
  const type = normalizeActivityType(stored.activityType);
  const storedText = text(stored.activityText).trim().slice(0, ACTIVITY_TEXT_MAX);
  return {
    ...account,
    activityType: type || account.activityType,
    activityText: storedText || account.activityText,
  };
}

/** The profile shown on cards, derived from the account record. */
export function profileFromAccount(account) {
  return {
    name: account.nickname,
    avatar: account.avatar,
    about: account.about,
    activityType: account.activityType,
    activityText: account.activityText,
  };
}

/**
 * The record an own-profile push (`account-profile`, `profile-saved`) asks to apply, or null: its
 * `account`; for `profile-saved` without one, the current record with the saved name and picture.
 */
export function ownAccountFromPush(message, current) {
  if (isObject(message?.account)) return message.account;
  if (message?.type !== 'profile-saved' || !isObject(message.profile)) return null;
  const { name, avatar } = message.profile;
  return {
    ...(isObject(current) ? current : {}),
    nickname: typeof name === 'string' ? name : '',
    avatar: typeof avatar === 'string' ? avatar : '',
  };
}
