// Avatars: a picture when the person has one, otherwise initials on a pastel tint chosen by a
// stable key: the user id in the people lists, the shown author label in chat rows.

import { serverAssetUrl } from '../core/api.js';
import { cssUrl, isPictureAddress, paintAvatar } from '../utils/avatar-paint.js';

export { cssUrl };

// Each initial colour reads at 4.5:1 or better on its tint: the initials are small bold text.
export const AVATAR_TINTS = Object.freeze([
  Object.freeze({ background: '#bdd9c9', color: '#2c4839' }),
  Object.freeze({ background: '#dfc3a5', color: '#634d37' }),
  Object.freeze({ background: '#c7bade', color: '#54426b' }),
  Object.freeze({ background: '#9dbece', color: '#294a58' }),
  Object.freeze({ background: '#c8ccb8', color: '#4e5439' }),
]);

/** The tint for a key: the sum of its characters' codes picks one of the five. */
export function avatarTint(key) {
  const text = String(key ?? '');
  let sum = 0;
  for (let i = 0; i < text.length; i += 1) sum += text.charCodeAt(i);
  return AVATAR_TINTS[sum % AVATAR_TINTS.length];
}

/** A loadable picture address for an avatar value, or '' when it is none or not a picture. */
export function avatarPictureUrl(avatar, resolve = serverAssetUrl) {
  const text = typeof avatar === 'string' ? avatar.trim() : '';
  if (!isPictureAddress(text)) return '';
  const url = resolve(text);
  return isPictureAddress(url) ? url : '';
}

/**
 * Draws an avatar into `element`: the picture as a covering background, or the initials of `name`
 * tinted by `tintKey` (the name when no key is given). Remembers the shown picture in data-avatar-src.
 */
export function renderAvatar(element, name, avatar, tintKey = name) {
  if (!element?.style) return;
  paintAvatar(element, name, avatar, tintKey, serverAssetUrl);
  const shown = element.classList.contains('has-image');
  element.setAttribute('data-avatar-src', shown ? avatarPictureUrl(avatar) : '');
  element.style.backgroundRepeat = shown ? 'no-repeat' : '';
  // A picture is never tinted.
  const tint = shown ? null : avatarTint(tintKey);
  element.style.backgroundColor = tint ? tint.background : '';
  element.style.color = tint ? tint.color : '';
}

/** The avatar of a person record (friend, member, profile): its nickname, picture and id as the key. */
export function renderPersonAvatar(element, person) {
  const record = person && typeof person === 'object' ? person : {};
  const id = Number(record.id) || 0;
  renderAvatar(element, record.nickname || record.name || '', record.avatar, id ? String(id) : (record.nickname || ''));
}
