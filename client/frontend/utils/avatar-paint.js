// A plain avatar painter for modules started without the profile module's renderer: the picture as
// a covering background, else initials. Same arguments as that renderer, so either can be bound.

import { initials } from './strings.js';

// Only pictures may become a background: embedded images, web addresses and server paths.
const PICTURE_ADDRESS = /^(data:image\/(png|jpe?g|webp|gif);base64,|https?:\/\/|\/)/i;

export function isPictureAddress(address) {
  return typeof address === 'string' && PICTURE_ADDRESS.test(address);
}

/** A CSS url() with the address quoted and escaped; other users' data never ends the value. */
export function cssUrl(address) {
  return `url("${String(address).replace(/[\\"]/g, (ch) => `\\${ch}`).replace(/[\n\r\f]/g, '')}")`;
}

export function paintAvatar(element, name, picture, _tintKey, resolve = (path) => path) {
  if (!element?.style) return;
  const text = typeof picture === 'string' ? picture.trim() : '';
  const url = isPictureAddress(text) ? resolve(text) : '';
  if (isPictureAddress(url)) {
    element.textContent = '';
    element.style.backgroundImage = cssUrl(url);
    element.style.backgroundSize = 'cover';
    element.style.backgroundPosition = 'center';
    element.classList.add('has-image');
    return;
  }
  element.style.backgroundImage = '';
  element.classList.remove('has-image');
  element.textContent = initials(name);
}
