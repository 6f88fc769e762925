// The avatar cropper dialog: opens a picked picture, lets the user choose a square by dragging or
// with three sliders, and gives that square as a 192×192 JPEG data address.

import {
  AVATAR_JPEG_QUALITY, AVATAR_SIZE, CROP_PREVIEW_SIZE, CROP_START, CROP_TEXTS, POSITION_MAX, POSITION_MIN,
  ZOOM_MAX, ZOOM_MIN, cropSquare, dimensionsProblem, dragCrop, fileProblem, normalizeCrop,
} from './avatar-crop-geometry.js';

const SLIDERS = Object.freeze([
  { key: 'zoom', id: 'mrAvatarCropZoom', label: 'Масштаб', min: ZOOM_MIN, max: ZOOM_MAX, step: 0.01 },
  { key: 'x', id: 'mrAvatarCropX', label: 'По горизонтали', min: POSITION_MIN, max: POSITION_MAX, step: 0.1 },
  { key: 'y', id: 'mrAvatarCropY', label: 'По вертикали', min: POSITION_MIN, max: POSITION_MAX, step: 0.1 },
]);

/** Decodes a picked file with the engine's own decoder; rejects when it is not a picture. */
export async function decodeImageFile(file, win = globalThis.window) {
  if (typeof win?.createImageBitmap === 'function') return win.createImageBitmap(file);
  const url = win.URL.createObjectURL(file);
  try {
    const image = new win.Image();
    image.src = url;
    await image.decode();
    return image;
  } finally {
    win.URL.revokeObjectURL(url);
  }
}

function imageSize(image) {
  return { width: Number(image?.naturalWidth || image?.width) || 0, height: Number(image?.naturalHeight || image?.height) || 0 };
}

function releaseImage(image) {
  if (typeof image?.close === 'function') image.close();
}

function createButton(doc, id, text, className) {
  const el = doc.createElement('button');
  Object.assign(el, { type: 'button', id, className, textContent: text });
  return el;
}

function createPreviewCanvas(doc) {
  const canvas = doc.createElement('canvas');
  canvas.id = 'mrAvatarCropCanvas';
  canvas.className = 'mr-crop-canvas';
  canvas.width = CROP_PREVIEW_SIZE;
  canvas.height = CROP_PREVIEW_SIZE;
  canvas.setAttribute('role', 'img');
  canvas.setAttribute('aria-label', 'Предпросмотр аватарки');
  return canvas;
}

function createSliderRows(doc, inputs) {
  return SLIDERS.map((spec) => {
    const row = doc.createElement('label');
    row.className = 'field mr-crop-slider';
    const caption = doc.createElement('span');
    caption.textContent = spec.label;
    const input = doc.createElement('input');
    Object.assign(input, { type: 'range', id: spec.id, min: String(spec.min), max: String(spec.max), step: String(spec.step) });
    inputs[spec.key] = input;
    row.append(caption, input);
    return row;
  });
}

/** Fills the dialog's panel: a lead line, the preview canvas, the three sliders and the buttons. */
function buildCropperPanel(modal) {
  const doc = modal.ownerDocument;
  const lead = doc.createElement('p');
  lead.className = 'modal-note';
  lead.textContent = 'Перетащите изображение или настройте положение ползунками.';
  const canvas = createPreviewCanvas(doc);
  const inputs = {};
  const sliderRows = createSliderRows(doc, inputs);
  const actions = doc.createElement('div');
  actions.className = 'modal-actions';
  const resetBtn = createButton(doc, 'mrAvatarCropReset', 'Сбросить', 'ghost-btn');
  const cancelBtn = createButton(doc, 'mrAvatarCropCancel', 'Отмена', 'ghost-btn');
  const applyBtn = createButton(doc, 'mrAvatarCropApply', 'Применить', 'primary-btn');
  actions.append(resetBtn, cancelBtn, applyBtn);
  modal.querySelector('.modal').append(lead, canvas, ...sliderRows, actions);
  return { doc, canvas, inputs, resetBtn, cancelBtn, applyBtn };
}

function readSliders(inputs) {
  return normalizeCrop({ zoom: inputs.zoom.value, x: inputs.x.value, y: inputs.y.value });
}

function writeSliders(inputs, crop) {
  inputs.zoom.value = String(crop.zoom);
  inputs.x.value = String(crop.x);
  inputs.y.value = String(crop.y);
}

function drawSquare(session, crop, target, size) {
  const { width, height } = session.size;
  const square = cropSquare(width, height, crop);
  const context = target.getContext('2d');
  if (!context) return;
  // A transparent picture would turn black in a JPEG.
  context.fillStyle = '#ffffff';
  context.fillRect(0, 0, size, size);
  context.imageSmoothingQuality = 'high';
  context.drawImage(session.image, square.left, square.top, square.side, square.side, 0, 0, size, size);
}

// Dragging the preview moves the square; the sliders follow.
function wireDrag(canvas, inputs, currentSession, redraw) {
  let drag = null;
  canvas.addEventListener('pointerdown', (event) => {
    if (!currentSession()) return;
    drag = { x: event.clientX, y: event.clientY };
    canvas.setPointerCapture?.(event.pointerId);
  });
  canvas.addEventListener('pointermove', (event) => {
    const session = currentSession();
    if (!session || !drag) return;
    const shownSize = canvas.getBoundingClientRect().width || CROP_PREVIEW_SIZE;
    const { width, height } = session.size;
    const moved = dragCrop(readSliders(inputs), { dx: event.clientX - drag.x, dy: event.clientY - drag.y, shownSize }, width, height);
    writeSliders(inputs, moved);
    drag = { x: event.clientX, y: event.clientY };
    redraw();
  });
  const endDrag = () => { drag = null; };
  canvas.addEventListener('pointerup', endDrag);
  canvas.addEventListener('pointercancel', endDrag);
}

async function decodeChecked(file, decodeImage) {
  let image;
  try {
    image = await decodeImage(file);
  } catch {
    image = null;
  }
  const size = imageSize(image);
  const problem = image ? dimensionsProblem(size.width, size.height) : CROP_TEXTS.undecodable;
  return { image, size, problem };
}

/**
 * @param {object} bindings
 * @param {HTMLElement} bindings.modal the dialog's backdrop element (`mrAvatarCropModal`)
 * @param {(file: Blob) => Promise<CanvasImageSource>} [bindings.decodeImage] the engine's decoder by default
 */
export function createAvatarCropper({ modal, decodeImage = (file) => decodeImageFile(file) } = {}) {
  if (!modal) throw new TypeError('Murmelo avatar cropper needs modal');
  const { doc, canvas, inputs, resetBtn, cancelBtn, applyBtn } = buildCropperPanel(modal);
  let session = null;

  function redraw() {
    if (session) drawSquare(session, readSliders(inputs), canvas, CROP_PREVIEW_SIZE);
  }

  function finish(result) {
    // Still decoding: nothing is shown yet, so there is nothing to finish.
    if (!session?.resolve) return;
    const { resolve, image } = session;
    session = null;
    modal.hidden = true;
    releaseImage(image);
    resolve(result);
  }

  function apply() {
    if (!session) return;
    const out = doc.createElement('canvas');
    out.width = AVATAR_SIZE;
    out.height = AVATAR_SIZE;
    drawSquare(session, readSliders(inputs), out, AVATAR_SIZE);
    finish(out.toDataURL('image/jpeg', AVATAR_JPEG_QUALITY));
  }

  wireDrag(canvas, inputs, () => session, redraw);
  for (const input of Object.values(inputs)) input.addEventListener('input', redraw);
  resetBtn.addEventListener('click', () => { writeSliders(inputs, CROP_START); redraw(); });
  cancelBtn.addEventListener('click', () => finish(null));
  applyBtn.addEventListener('click', apply);
  modal.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape' || !session) return;
    // Only the cropper closes; the editor below stays open.
    event.preventDefault();
    event.stopPropagation();
    finish(null);
  });

  /**
   * Crops a picked file. Resolves with the JPEG data address, or null when there is no file, a
   * cropper is already open, or the user cancels; rejects with a user-facing message.
   */
  async function cropAvatarFile(file) {
    if (!file || session) return null;
    const tooLarge = fileProblem(file);
    if (tooLarge) throw new Error(tooLarge);
    const pending = { resolve: null, image: null, size: null };
    session = pending;
    const { image, size, problem } = await decodeChecked(file, decodeImage);
    if (problem) {
      releaseImage(image);
      session = null;
      throw new Error(problem);
    }
    return new Promise((resolve) => {
      Object.assign(pending, { resolve, image, size });
      writeSliders(inputs, CROP_START);
      modal.hidden = false;
      redraw();
    });
  }

  return { cropAvatarFile, isOpen: () => Boolean(session), cancel: () => finish(null) };
}
