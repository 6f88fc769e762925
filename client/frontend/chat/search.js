// Search in the open conversation, over the messages already loaded: rows that do not hold the
// query are hidden, the count of the rest is shown. Ctrl+K or Cmd+K opens it in the text view.

import { uiIcon } from '../icons.js';
import { requireBindings } from '../utils/bindings.js';
import { createElement } from '../utils/dom.js';

const LOCALE = 'ru';

export function normalizeQuery(text) {
  return String(text ?? '').trim().toLocaleLowerCase(LOCALE);
}

/** Hides the rows that do not contain the query; returns the number of rows left visible. */
export function applyMessageFilter(list, query) {
  if (!list) return 0;
  const searching = Boolean(query);
  let visible = 0;
  for (const node of list.children) {
    if (node.classList.contains('chat-message')) {
      const match = !searching || node.textContent.toLocaleLowerCase(LOCALE).includes(query);
      node.hidden = !match;
      if (match) visible += 1;
    } else if (node.classList.contains('mr-chat-welcome') || node.classList.contains('mr-day-divider')) {
      node.hidden = searching;
    }
  }
  return visible;
}

// What `initChatSearch` needs, by kind; `document` and `wire` are optional.
const NEEDS = Object.freeze({ state: 'object', ui: 'object' });

function searchBarParts(doc) {
  const icon = createElement(doc, 'span', { className: 'mr-message-search-icon' });
  icon.innerHTML = uiIcon('search');
  const hint = 'Поиск в загруженных сообщениях';
  const input = createElement(doc, 'input', {
    id: 'mrMessageSearchInput', type: 'text', autocomplete: 'off', placeholder: hint, 'aria-label': hint,
  });
  const count = createElement(doc, 'span', { id: 'mrMessageSearchCount', className: 'mr-message-search-count', 'aria-live': 'polite' });
  const close = createElement(doc, 'button', {
    id: 'mrCloseSearch', type: 'button', className: 'mr-icon-btn', title: 'Закрыть поиск', 'aria-label': 'Закрыть поиск',
  });
  close.innerHTML = uiIcon('close');
  return [icon, input, count, close];
}

function buildSearchBar(doc) {
  const bar = doc.getElementById('mrMessageSearch');
  if (!bar || doc.getElementById('mrMessageSearchInput')) return;
  bar.setAttribute('role', 'search');
  bar.append(...searchBarParts(doc));
}

function anyDialogOpen(doc) {
  return Array.from(doc.querySelectorAll('.modal-backdrop, #imageViewer')).some((node) => !node.hidden);
}

// The key's position counts, so a Russian layout (where it types "л") opens it too.
function isSearchShortcut(event) {
  const isK = event.code === 'KeyK' || String(event.key).toLowerCase() === 'k';
  return (event.ctrlKey || event.metaKey) && !event.altKey && isK;
}

/** Search in the open conversation. Throws a TypeError naming every missing binding (see `NEEDS`). */
export function initChatSearch(bindings) {
  requireBindings('chat search', bindings, NEEDS);
  const { state, ui } = bindings;
  const doc = bindings.document || globalThis.document;
  const win = doc.defaultView || globalThis.window;
  const byId = (id) => doc.getElementById(id);
  let framePending = false;

  function runSearch() {
    const input = byId('mrMessageSearchInput');
    const query = normalizeQuery(input?.value);
    const visible = applyMessageFilter(ui.chatMessages, query);
    const count = byId('mrMessageSearchCount');
    if (count) count.textContent = query ? `${visible} найдено` : '';
  }

  /** After messages were added: at most one search per animation frame. */
  function modernMessageAdded() {
    if (framePending) return;
    const input = byId('mrMessageSearchInput');
    if (!input || !normalizeQuery(input.value)) return;
    framePending = true;
    const run = () => {
      framePending = false;
      runSearch();
    };
    if (typeof win?.requestAnimationFrame === 'function') win.requestAnimationFrame(run);
    else setTimeout(run, 0);
  }

  function openSearch() {
    if (state.contentView !== 'text') return;
    const bar = byId('mrMessageSearch');
    if (!bar) return;
    bar.hidden = false;
    byId('mrMessageSearchInput')?.focus();
  }

  function resetModernChatSearch() {
    const input = byId('mrMessageSearchInput');
    if (input) input.value = '';
    const bar = byId('mrMessageSearch');
    if (bar) bar.hidden = true;
    runSearch();
  }

  function wire() {
    buildSearchBar(doc);
    const button = ui.mrSearchButton || byId('mrSearchButton');
    if (button) {
      button.title = 'Поиск в чате';
      button.setAttribute('aria-label', 'Поиск в чате');
      button.addEventListener('click', openSearch);
    }
    byId('mrMessageSearchInput')?.addEventListener('input', runSearch);
    byId('mrCloseSearch')?.addEventListener('click', () => {
      resetModernChatSearch();
      ui.chatInput?.focus();
    });
    doc.addEventListener('keydown', (event) => {
      if (!isSearchShortcut(event)) return;
      if (state.contentView !== 'text' || state.pttCapture || anyDialogOpen(doc)) return;
      event.preventDefault();
      openSearch();
    });
  }

  if (bindings.wire !== false) wire();

  return { openSearch, resetModernChatSearch, modernMessageAdded, runSearch };
}
