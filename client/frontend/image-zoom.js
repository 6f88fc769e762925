// Zoom and pan of the picture viewer: wheel, the tool buttons, double click and a two-finger pinch,
// between 1 and 6 times. The maths are pure functions; `initImageZoom` applies them to the elements.

export const MIN_ZOOM = 1;
export const MAX_ZOOM = 6;
export const WHEEL_STEP = 1.2;
export const BUTTON_STEP = 1.4;
export const DOUBLE_CLICK_ZOOM = 2.5;

export const RESET_VIEW = Object.freeze({ zoom: 1, x: 0, y: 0 });

export function clampZoom(zoom) {
  return Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, Number.isFinite(zoom) ? zoom : MIN_ZOOM));
}

// At zoom 1 the picture sits where it fits: no offsets.
function settle(view) {
  const zoom = clampZoom(view.zoom);
  return zoom === MIN_ZOOM ? { ...RESET_VIEW } : { zoom, x: view.x, y: view.y };
}

/** One wheel step: up (negative delta) zooms in, down zooms out. */
export function wheelZoom(view, deltaY) {
  if (!deltaY) return view;
  return settle({ ...view, zoom: deltaY < 0 ? view.zoom * WHEEL_STEP : view.zoom / WHEEL_STEP });
}

/** The tool buttons: 'in', 'out' or 'reset'. */
export function buttonZoom(view, action) {
  if (action === 'reset') return { ...RESET_VIEW };
  if (action === 'in') return settle({ ...view, zoom: view.zoom * BUTTON_STEP });
  if (action === 'out') return settle({ ...view, zoom: view.zoom / BUTTON_STEP });
  return view;
}

export function doubleClickZoom(view) {
  return view.zoom > MIN_ZOOM ? { ...RESET_VIEW } : { zoom: DOUBLE_CLICK_ZOOM, x: 0, y: 0 };
}

function firstTwo(points) {
  return points.slice(0, 2);
}

/**
 * The start of a gesture from the active pointers ([{x, y}], in order of arrival) and the current
 * view: the centre (one pointer, or the midpoint of the first two) and their distance (0 with one).
 */
export function gestureBase(points, view) {
  const [a, b] = firstTwo(points);
  const centre = b ? { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 } : { x: a.x, y: a.y };
  const distance = b ? Math.hypot(b.x - a.x, b.y - a.y) : 0;
  return { centre, distance, zoom: view.zoom, x: view.x, y: view.y };
}

/** The view while the pointers move: pinch scales from the base, and the centre's travel pans. */
export function gestureMove(base, points) {
  const now = gestureBase(points, base);
  const zoom = points.length >= 2 && base.distance > 0 ? base.zoom * (now.distance / base.distance) : base.zoom;
  return settle({ zoom, x: base.x + (now.centre.x - base.centre.x), y: base.y + (now.centre.y - base.centre.y) });
}

function wirePointers(image, control) {
  const pointers = new Map();
  let base = null;
  const points = () => [...pointers.values()];
  const rebase = () => { base = pointers.size ? gestureBase(points(), control.view) : null; };
  image.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    pointers.set(event.pointerId, { x: event.clientX, y: event.clientY });
    image.setPointerCapture?.(event.pointerId);
    rebase();
  });
  image.addEventListener('pointermove', (event) => {
    if (!pointers.has(event.pointerId) || !base) return;
    pointers.set(event.pointerId, { x: event.clientX, y: event.clientY });
    control.show(gestureMove(base, points()));
  });
  const release = (event) => {
    if (!pointers.delete(event.pointerId)) return;
    rebase();
  };
  image.addEventListener('pointerup', release);
  image.addEventListener('pointercancel', release);
  return () => {
    pointers.clear();
    base = null;
  };
}

/**
 * Wires zoom and pan to the viewer (`mr-image-tools` buttons with `data-image-zoom` = in, out or
 * reset) and its image. Returns { view, show(view), reset() }.
 */
export function initImageZoom(viewer, image) {
  const control = {
    view: { ...RESET_VIEW },
    show(view) {
      control.view = view;
      image.style.transform = `translate(${view.x}px, ${view.y}px) scale(${view.zoom})`;
      viewer.classList.toggle('zoomed', view.zoom > MIN_ZOOM);
    },
    reset: () => {},
  };
  const forgetPointers = wirePointers(image, control);
  control.reset = () => {
    forgetPointers();
    control.show({ ...RESET_VIEW });
  };
  image.draggable = false;
  image.addEventListener('dragstart', (event) => event.preventDefault());
  image.addEventListener('load', control.reset);
  image.addEventListener('dblclick', () => control.show(doubleClickZoom(control.view)));
  viewer.addEventListener('wheel', (event) => {
    event.preventDefault();
    control.show(wheelZoom(control.view, event.deltaY));
  }, { passive: false });
  viewer.querySelector('.mr-image-tools')?.addEventListener('click', (event) => {
    const button = event.target?.closest?.('[data-image-zoom]');
    if (button) control.show(buttonZoom(control.view, button.getAttribute('data-image-zoom')));
  });
  control.reset();
  return control;
}
