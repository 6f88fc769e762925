// The per-message action bar: reply, react and a "more" menu with deletion. It shows while the pointer
// is over the row or focus is inside it (a tap focuses the row on touch screens). Which rows get which
// actions is decided by whoever decorates the messages.

import { createElement } from './utils/dom.js';
import { followRowTaps, releaseRowFocusOnOutsidePress } from './chat/message-action-touch.js';

function actionButton(doc, className, glyph, title, extra = {}) {
  return createElement(doc, 'button', { className, type: 'button', title, 'aria-label': title, text: glyph, ...extra });
}

function moreMenu(doc, row, group, remove, mayRemove) {
  const more = actionButton(doc, 'mr-message-more', '⋯', 'Ещё', { 'aria-haspopup': 'menu', 'aria-expanded': 'false' });
  const item = createElement(doc, 'button', { className: 'mr-delete-message', type: 'button', role: 'menuitem', text: 'Удалить' });
  const menu = createElement(doc, 'div', { className: 'mr-message-menu', role: 'menu' }, [item]);
  menu.hidden = true;
  const close = () => {
    menu.hidden = true;
    more.setAttribute('aria-expanded', 'false');
  };
  more.addEventListener('click', () => {
    if (!mayRemove()) return;
    menu.hidden = !menu.hidden;
    more.setAttribute('aria-expanded', String(!menu.hidden));
    if (!menu.hidden) item.focus();
  });
  item.addEventListener('click', () => {
    close();
    if (mayRemove()) remove();
  });
  row.addEventListener('focusout', (event) => {
    if (!row.contains(event.relatedTarget)) close();
  });
  row.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape' || menu.hidden) return;
    event.preventDefault();
    event.stopPropagation();
    close();
    more.focus();
  });
  group.append(more, menu);
}

/**
 * Adds the action bar to a message row. `reactions` (a controller with `openPicker(anchor)`), `reply`
 * and `remove` are each optional; `mayRemove` (optional) is asked before the menu opens and again before
 * removing.
 */
export function addMessageActions(row, reactions, reply, remove, mayRemove) {
  if (!row || row.querySelector('.mr-message-actions')) return null;
  const doc = row.ownerDocument;
  row.tabIndex = 0;
  row.classList.add('mr-has-actions');
  const group = createElement(doc, 'div', { className: 'mr-message-actions', role: 'group', 'aria-label': 'Действия сообщения' });
  if (typeof reply === 'function') {
    const button = actionButton(doc, 'mr-message-reply', '↩', 'Ответить');
    button.addEventListener('click', () => reply());
    group.append(button);
  }
  if (reactions && typeof reactions.openPicker === 'function') {
    const button = actionButton(doc, 'mr-message-reaction', '☺', 'Добавить реакцию', { 'aria-haspopup': 'dialog' });
    button.addEventListener('click', () => reactions.openPicker(button));
    group.append(button);
  }
  if (typeof remove === 'function') {
    moreMenu(doc, row, group, remove, typeof mayRemove === 'function' ? mayRemove : () => true);
  }
  row.append(group);
  followRowTaps(row);
  releaseRowFocusOnOutsidePress(doc);
  return group;
}
