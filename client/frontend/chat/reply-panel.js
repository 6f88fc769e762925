// The strip above the composer that shows the pending reply: "Ответ для <name>", the quoted text and
// a cancel button. It only draws; the replies module owns the pending reply itself.

import { createElement } from '../utils/dom.js';

/**
 * Builds the panel once, directly above `composerArea`, hidden. `onCancel` runs when the user
 * cancels the reply.
 */
export function createReplyPanel(doc, composerArea, onCancel) {
  const name = createElement(doc, 'span', { className: 'mr-pending-reply-name' });
  const title = createElement(doc, 'span', { className: 'mr-pending-reply-title' }, ['Ответ для ', name]);
  const text = createElement(doc, 'span', { className: 'mr-pending-reply-text' });
  const cancel = createElement(doc, 'button', {
    className: 'mr-pending-reply-cancel', type: 'button', 'aria-label': 'Отменить ответ', title: 'Отменить ответ', text: '×',
  });
  const panel = createElement(doc, 'div', { className: 'mr-pending-reply', role: 'status' }, [
    createElement(doc, 'div', { className: 'mr-pending-reply-line' }, [title, text]), cancel,
  ]);
  panel.hidden = true;
  cancel.addEventListener('click', () => onCancel());
  composerArea?.parentNode?.insertBefore(panel, composerArea);

  return {
    element: panel,
    show(reply) {
      name.textContent = reply.name;
      text.textContent = reply.text;
      panel.hidden = false;
    },
    hide() {
      panel.hidden = true;
      name.textContent = '';
      text.textContent = '';
    },
  };
}
