// On touch screens there is no hover: a short tap on a message focuses its row, which shows the row's
// actions, while a swipe through the list never does. A press elsewhere gives the focus back.

export const TAP_SLOP_PX = 8;
const NOT_A_TAP_TARGET = 'button, a, input, textarea, select, iframe, img, video, [contenteditable="true"]';
const ROW_WITH_ACTIONS = '.chat-message.mr-has-actions';

const isTouchLike = (event) => event.pointerType === 'touch' || event.pointerType === 'pen';

/** True when a press at `start` released at `end` is a tap rather than a scroll. */
export function isTap(start, end) {
  return Math.hypot(end.x - start.x, end.y - start.y) < TAP_SLOP_PX;
}

/** Focuses `row` on a tap on its own text (not on its controls, links or pictures). */
export function followRowTaps(row) {
  let press = null;
  row.addEventListener('pointerdown', (event) => {
    press = isTouchLike(event) && event.isPrimary !== false ? { id: event.pointerId, x: event.clientX, y: event.clientY } : null;
  });
  row.addEventListener('pointercancel', () => { press = null; });
  row.addEventListener('pointerup', (event) => {
    const start = press;
    press = null;
    if (!start || start.id !== event.pointerId) return;
    if (!isTap(start, { x: event.clientX, y: event.clientY })) return;
    if (event.target?.closest?.(NOT_A_TAP_TARGET)) return;
    row.focus({ preventScroll: true });
  });
}

const watchedDocuments = new WeakSet();

/** Once per document: a press outside the focused message row takes the focus away from it. */
export function releaseRowFocusOnOutsidePress(doc) {
  if (watchedDocuments.has(doc)) return;
  watchedDocuments.add(doc);
  doc.addEventListener('pointerdown', (event) => {
    const focused = doc.activeElement?.closest?.(ROW_WITH_ACTIONS);
    if (focused && !focused.contains(event.target)) doc.activeElement.blur();
  }, true);
}
