// In-page message cards: at most five, newest first. A card goes after 15 seconds counted only while
// the user can see the page, so a card that arrived in the background waits for the user's return.

import { createElement } from '../utils/dom.js';

export const CARD_LIMIT = 5;
export const CARD_LIFETIME_MS = 15000;
const TICK_MS = 1000;

/**
 * @param {object} bindings
 * @param {HTMLElement|null} bindings.region the `mrMessageNotifications` element (null: cards are not shown)
 * @param {() => boolean} bindings.userPresent page visible and focused
 * @param {(alert: object) => void} bindings.open opens the card's conversation
 * @param {{setInterval: Function, clearInterval: Function}} [bindings.clock]
 */
export function createMessageCards(bindings) {
  const missing = ['region', 'userPresent', 'open'].filter((name) => bindings?.[name] === undefined);
  if (missing.length) throw new TypeError(`Murmelo message cards needs ${missing.join(', ')}`);
  const { region } = bindings;
  const clock = bindings.clock || globalThis;
  const timers = new Map();

  function remove(card) {
    clock.clearInterval(timers.get(card));
    timers.delete(card);
    card.remove();
  }

  function startTimer(card) {
    let remaining = CARD_LIFETIME_MS;
    const timer = clock.setInterval(() => {
      if (!card.isConnected) {
        clock.clearInterval(timer);
        timers.delete(card);
        return;
      }
      if (!bindings.userPresent()) return;
      remaining -= TICK_MS;
      if (remaining <= 0) remove(card);
    }, TICK_MS);
    timers.set(card, timer);
  }

  /** Shows one card for an alert with its title and body. */
  function showMessageCard(alert, { title, body }) {
    if (!region) return null;
    const doc = region.ownerDocument;
    const open = createElement(doc, 'button', { type: 'button', className: 'mr-notice-open' }, [
      createElement(doc, 'span', { className: 'mr-notice-caption', text: 'НОВОЕ СООБЩЕНИЕ' }),
      createElement(doc, 'span', { className: 'mr-notice-title', text: title }),
      createElement(doc, 'span', { className: 'mr-notice-body', text: body }),
    ]);
    const close = createElement(doc, 'button', {
      type: 'button', className: 'mr-notice-close', 'aria-label': 'Закрыть уведомление', title: 'Закрыть уведомление', text: '×',
    });
    const card = createElement(doc, 'div', { className: 'mr-message-notice' }, [open, close]);
    open.addEventListener('click', () => {
      remove(card);
      bindings.open(alert);
    });
    close.addEventListener('click', () => remove(card));
    region.prepend(card);
    while (region.children.length > CARD_LIMIT) remove(region.lastElementChild);
    startTimer(card);
    return card;
  }

  function clearMessageCards() {
    for (const card of [...(region?.children || [])]) remove(card);
  }

  return { showMessageCard, clearMessageCards };
}
