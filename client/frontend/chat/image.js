// A picked or pasted picture becomes a JPEG data address small enough to send: scaled down and
// re-encoded with falling quality, then with a shrinking side, for a bounded number of attempts.

// Chat pictures: the largest file taken, and the longest data address sent.
export const CHAT_IMAGE_INPUT_MAX = 12 * 1024 * 1024;
export const CHAT_IMAGE_DATA_MAX_CHARS = 900000;

export const CHAT_IMAGE_TYPES = Object.freeze(['image/jpeg', 'image/png', 'image/webp']);
const START_SIDE = 1600;
const START_QUALITY = 0.82;
const QUALITY_STEP = 0.09;
const QUALITY_FLOOR = 0.56;
const SIDE_FACTOR = 0.82;
const SIDE_FLOOR = 720;
const MAX_ATTEMPTS = 10;

/** A picture that cannot be prepared; the message is fit to show the user. */
export class ChatImageError extends Error {}

export const TEXT_BAD_TYPE = 'Поддерживаются JPG, PNG и WebP';
export const TEXT_TOO_LARGE = 'Фото слишком большое. Максимум 12 МБ до сжатия.';
export const TEXT_NOT_COMPRESSIBLE = 'Не удалось достаточно сжать фотографию';

/** The side limit and quality of every encoding attempt, in order. */
export function encodingAttempts() {
  const attempts = [];
  let side = START_SIDE;
  let quality = START_QUALITY;
  for (let i = 0; i < MAX_ATTEMPTS; i += 1) {
    attempts.push({ side, quality });
    if (quality > QUALITY_FLOOR) quality = Math.round((quality - QUALITY_STEP) * 100) / 100;
    else side = Math.max(SIDE_FLOOR, Math.round(side * SIDE_FACTOR));
  }
  return attempts;
}

/** The image scaled down (never up) so that its longer side is at most `side`. */
export function scaledSize(width, height, side) {
  const w = Math.max(1, Number(width) || 1);
  const h = Math.max(1, Number(height) || 1);
  const scale = Math.min(1, side / Math.max(w, h));
  return { width: Math.max(1, Math.round(w * scale)), height: Math.max(1, Math.round(h * scale)) };
}

export function isAcceptedImageType(type) {
  return CHAT_IMAGE_TYPES.includes(String(type || '').toLowerCase());
}

async function decodeInPage(file) {
  if (typeof globalThis.createImageBitmap === 'function') return globalThis.createImageBitmap(file);
  throw new ChatImageError(TEXT_BAD_TYPE);
}

// Transparent areas become black: JPEG has no alpha, and black reads better than a white flash.
function encodeInPage(image, width, height, quality) {
  const canvas = globalThis.document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d', { alpha: false });
  context.fillStyle = '#000';
  context.fillRect(0, 0, width, height);
  context.drawImage(image, 0, 0, width, height);
  return canvas.toDataURL('image/jpeg', quality);
}

/**
 * The file as a JPEG data address, or '' without a file. Rejects with a ChatImageError.
 * `decode(file)` → an image with width/height; `encode(image, w, h, quality)` → data address.
 */
export async function fileToChatImage(file, { decode = decodeInPage, encode = encodeInPage } = {}) {
  if (!file) return '';
  if (!isAcceptedImageType(file.type)) throw new ChatImageError(TEXT_BAD_TYPE);
  if (Number(file.size) > CHAT_IMAGE_INPUT_MAX) throw new ChatImageError(TEXT_TOO_LARGE);
  let image;
  try {
    image = await decode(file);
  } catch {
    throw new ChatImageError(TEXT_BAD_TYPE);
  }
  try {
    const naturalWidth = image.naturalWidth || image.width;
    const naturalHeight = image.naturalHeight || image.height;
    for (const { side, quality } of encodingAttempts()) {
      const { width, height } = scaledSize(naturalWidth, naturalHeight, side);
      const data = String(await encode(image, width, height, quality) || '');
      if (data && data.length <= CHAT_IMAGE_DATA_MAX_CHARS) return data;
    }
  } finally {
    image.close?.();
  }
  throw new ChatImageError(TEXT_NOT_COMPRESSIBLE);
}
