// Quote blocks on answered messages: built under the row's first line, live only while the quoted
// message is in the list, and a click that brings the quoted row to the middle and flashes it.

import { createElement } from '../utils/dom.js';
import { DELETED_TEXT } from './reply-model.js';

export const HIGHLIGHT_CLASS = 'mr-reply-highlight';
export const HIGHLIGHT_MS = 1800;
const JUMP_TITLE = 'Перейти к сообщению';

/** The quote button for a `quoteView` result, tied to the conversation `context`. */
export function buildQuote(doc, view, context) {
  const quote = createElement(doc, 'button', {
    className: 'mr-reply-quote',
    type: 'button',
    'data-reply-id': String(view.id),
    'data-reply-context': context,
    'data-deleted': String(view.deleted),
  }, [
    createElement(doc, 'span', { className: 'mr-reply-quote-author', text: view.author }),
    createElement(doc, 'span', { className: 'mr-reply-quote-text', text: view.text }),
  ]);
  quote.disabled = true;
  return quote;
}

/** Puts the quote right after the row's first line (the name and time). */
export function insertQuote(row, quote) {
  const line = row.querySelector('.chat-line');
  if (line) line.after(quote);
  else (row.querySelector('.chat-body') || row).prepend(quote);
}

const rowKey = (context, id) => `${context}\n${id}`;

function shownRows(list) {
  const keys = new Set();
  for (const row of list.querySelectorAll('.chat-message[data-message-id][data-reply-context]')) {
    keys.add(rowKey(row.dataset.replyContext, row.dataset.messageId));
  }
  return keys;
}

/** The row a quote points at, when it is in the list. */
export function quotedRow(list, quote) {
  for (const row of list.querySelectorAll('.chat-message[data-message-id][data-reply-context]')) {
    if (row.dataset.messageId === quote.dataset.replyId && row.dataset.replyContext === quote.dataset.replyContext) return row;
  }
  return null;
}

/** Enables exactly the quotes whose message is not deleted and is shown in the list. */
export function refreshQuotes(list) {
  const shown = shownRows(list);
  for (const quote of list.querySelectorAll('.mr-reply-quote')) {
    const live = quote.dataset.deleted !== 'true' && shown.has(rowKey(quote.dataset.replyContext, quote.dataset.replyId));
    if (quote.disabled !== !live) quote.disabled = !live;
    if (live) quote.title = JUMP_TITLE;
    else quote.removeAttribute('title');
  }
}

/** Every quote of message `id` shows the deletion and goes dead. */
export function markQuotesDeleted(list, id) {
  for (const quote of list.querySelectorAll(`.mr-reply-quote[data-reply-id="${Number(id)}"]`)) {
    quote.dataset.deleted = 'true';
    quote.disabled = true;
    quote.removeAttribute('title');
    const author = quote.querySelector('.mr-reply-quote-author');
    const text = quote.querySelector('.mr-reply-quote-text');
    if (author) author.textContent = '';
    if (text) text.textContent = DELETED_TEXT;
  }
}

/** Scrolls `row` smoothly to the middle of `list` and restarts its highlight. */
export function jumpToRow(list, row, timers) {
  const listBox = list.getBoundingClientRect();
  const rowBox = row.getBoundingClientRect();
  const top = list.scrollTop + (rowBox.top - listBox.top) - (list.clientHeight - rowBox.height) / 2;
  list.scrollTo({ top: Math.max(0, top), behavior: 'smooth' });
  clearTimeout(timers.get(row));
  row.classList.remove(HIGHLIGHT_CLASS);
  // Reading the layout between removing and adding the class restarts the fade.
  void row.offsetWidth;
  row.classList.add(HIGHLIGHT_CLASS);
  timers.set(row, setTimeout(() => {
    row.classList.remove(HIGHLIGHT_CLASS);
    timers.delete(row);
  }, HIGHLIGHT_MS));
}
