// The avatar cropper's arithmetic: which square of the picture is chosen for a zoom and two
// position sliders, how a drag on the preview moves those sliders, and the file checks.

export const AVATAR_SIZE = 192;
export const AVATAR_JPEG_QUALITY = 0.88;
export const CROP_PREVIEW_SIZE = 512;
export const AVATAR_FILE_MAX_BYTES = 8 * 1024 * 1024;
export const AVATAR_PIXELS_MAX = 32000000;
export const ZOOM_MIN = 1;
export const ZOOM_MAX = 4;
export const POSITION_MIN = 0;
export const POSITION_MAX = 100;
export const CROP_START = Object.freeze({ zoom: 1, x: 50, y: 50 });

export const CROP_TEXTS = Object.freeze({
  tooLarge: 'Изображение больше 8 МБ',
  undecodable: 'Не удалось открыть изображение',
  tooManyPixels: 'Изображение слишком большого разрешения',
});

function clamp(value, min, max, fallback) {
  const n = Number(value);
  if (!Number.isFinite(n)) return fallback;
  return Math.min(max, Math.max(min, n));
}

/** Zoom and positions made safe: out-of-range values are clamped, non-numbers take the start values. */
export function normalizeCrop({ zoom, x, y } = {}) {
  return {
    zoom: clamp(zoom, ZOOM_MIN, ZOOM_MAX, CROP_START.zoom),
    x: clamp(x, POSITION_MIN, POSITION_MAX, CROP_START.x),
    y: clamp(y, POSITION_MIN, POSITION_MAX, CROP_START.y),
  };
}

/** The chosen square in image pixels: side = shorter side ÷ zoom, placed by the two percentages. */
export function cropSquare(width, height, crop) {
  const { zoom, x, y } = normalizeCrop(crop);
  const side = Math.min(width, height) / zoom;
  return {
    side,
    left: (width - side) * x / 100,
    top: (height - side) * y / 100,
  };
}

// One axis of a drag: the picture follows the pointer, so the slider moves the other way.
function dragAxis(position, pixels, shownSize, imageSize, side) {
  const room = imageSize - side;
  if (!(room > 0) || !(shownSize > 0)) return position;
  const change = (Number(pixels) || 0) / shownSize * side / room * 100;
  return clamp(position - change, POSITION_MIN, POSITION_MAX, position);
}

/**
 * The sliders after dragging by (dx, dy) screen pixels on a preview shown `shownSize` pixels wide.
 * An axis where the square already spans the whole picture does not move.
 */
export function dragCrop(crop, { dx, dy, shownSize }, width, height) {
  const current = normalizeCrop(crop);
  const { side } = cropSquare(width, height, current);
  return {
    zoom: current.zoom,
    x: dragAxis(current.x, dx, shownSize, width, side),
    y: dragAxis(current.y, dy, shownSize, height, side),
  };
}

/** The refusal text for a picked file before decoding, or '' when it may be opened. */
export function fileProblem(file) {
  return Number(file?.size) > AVATAR_FILE_MAX_BYTES ? CROP_TEXTS.tooLarge : '';
}

/** The refusal text for decoded dimensions, or '' when the picture may be cropped. */
export function dimensionsProblem(width, height) {
  const w = Number(width);
  const h = Number(height);
  if (!(w > 0) || !(h > 0)) return CROP_TEXTS.undecodable;
  return w * h > AVATAR_PIXELS_MAX ? CROP_TEXTS.tooManyPixels : '';
}
