import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadIndexPage } from './page-fixture.mjs';
import { buildUi, createInitialState } from '../../core/shared.js';
import { initChatSearch } from '../../chat/search.js';

function setup() {
  const window = loadIndexPage();
  const ui = buildUi(window.document);
  const state = createInitialState({});
  state.contentView = 'text';
  ui.chatMessages.innerHTML = '<div class="mr-chat-welcome">Здесь свои.</div><div class="mr-day-divider">История разговора</div>'
    + '<div class="mr-day-divider mr-message-day">15 декабря</div>'
    + '<div class="chat-message"><span class="chat-name">Анна</span><div class="chat-text">ПРИВЕТ всем</div></div>'
    + '<div class="chat-message"><span class="chat-name">Борис (ты)</span><div class="chat-text">пока</div></div>';
  const search = initChatSearch({ state, ui, document: window.document });
  const $ = (id) => window.document.getElementById(id);
  const type = (text) => {
    $('mrMessageSearchInput').value = text;
    $('mrMessageSearchInput').dispatchEvent(new window.Event('input'));
  };
  const ctrlK = (extra = {}) => window.document.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'k', code: 'KeyK', ctrlKey: true, bubbles: true, cancelable: true, ...extra }));
  const hiddenRows = () => Array.from(ui.chatMessages.children, (el) => el.hidden);
  return { window, ui, state, search, $, type, ctrlK, hiddenRows };
}

test('the query hides rows without it (Russian case rules), all dividers and the welcome block', () => {
  const t = setup();
  const cases = [
    ['  привет ', [true, true, true, false, true], '1 найдено'],
    ['(ты)', [true, true, true, true, false], '1 найдено'],
    ['нет такого', [true, true, true, true, true], '0 найдено'],
    ['   ', [false, false, false, false, false], ''],
  ];
  for (const [query, hidden, count] of cases) {
    t.type(query);
    assert.deepEqual(t.hiddenRows(), hidden, query);
    assert.equal(t.$('mrMessageSearchCount').textContent, count);
  }
});

test('Ctrl+K (or the Russian layout\'s key) opens the search only in the text view without a dialog', () => {
  const t = setup();
  t.state.contentView = 'friends';
  t.ctrlK();
  assert.equal(t.$('mrMessageSearch').hidden, true);
  t.state.contentView = 'text';
  t.ui.createGuildModal.hidden = false;
  t.ctrlK();
  assert.equal(t.$('mrMessageSearch').hidden, true);
  t.ui.createGuildModal.hidden = true;
  t.state.pttCapture = true;
  t.ctrlK({ metaKey: true, ctrlKey: false });
  assert.equal(t.$('mrMessageSearch').hidden, true);
  t.state.pttCapture = false;
  t.ctrlK({ key: 'л' });
  assert.equal(t.$('mrMessageSearch').hidden, false);
  assert.equal(t.window.document.activeElement.id, 'mrMessageSearchInput');

  t.type('пока');
  t.$('mrCloseSearch').click();
  assert.equal(t.$('mrMessageSearch').hidden, true);
  assert.equal(t.$('mrMessageSearchInput').value, '');
  assert.deepEqual(t.hiddenRows(), [false, false, false, false, false]);
  assert.equal(t.window.document.activeElement, t.ui.chatInput);
});

test('the search, started without the state or the element map, throws naming what is missing', () => {
  const window = loadIndexPage();
  const ui = buildUi(window.document);
  const state = createInitialState({});
  const cases = [
    [{ ui }, 'state'],
    [{ state, ui: null }, 'ui'],
    [{}, 'state, ui'],
  ];
  for (const [bindings, named] of cases) {
    assert.throws(() => initChatSearch({ ...bindings, document: window.document, wire: false }), { name: 'TypeError', message: `Murmelo chat search needs ${named}` });
  }
});
