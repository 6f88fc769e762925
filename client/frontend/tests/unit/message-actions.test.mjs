// The per-message action bar on a real row: its buttons, the "more" menu and its removal test, the
// keyboard, and taps against swipes on touch screens.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadIndexPage } from './page-fixture.mjs';
import { addMessageActions } from '../../message-actions.js';
import { isTap } from '../../chat/message-action-touch.js';

function setup() {
  const window = loadIndexPage();
  const doc = window.document;
  const list = doc.getElementById('chatMessages');
  const makeRow = () => {
    const row = doc.createElement('div');
    row.className = 'chat-message';
    row.innerHTML = '<div class="chat-body"><div class="chat-line">Анна</div><div class="chat-text">текст <a href="#">ссылка</a></div><img class="chat-image" alt=""></div>';
    list.append(row);
    return row;
  };
  const pointer = (target, type, { x = 10, y = 10, kind = 'touch', id = 1 } = {}) => {
    const event = new window.MouseEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y });
    Object.defineProperties(event, { pointerType: { value: kind }, pointerId: { value: id }, isPrimary: { value: true } });
    target.dispatchEvent(event);
  };
  return { window, doc, list, makeRow, pointer };
}

test('the bar holds the given actions in order; the menu opens only while removal is allowed', () => {
  const t = setup();
  const calls = [];
  let allowed = false;
  const row = t.makeRow();
  const picker = { openPicker: (anchor) => calls.push(['react', anchor.className]) };
  const group = addMessageActions(row, picker, () => calls.push(['reply']), () => calls.push(['remove']), () => allowed);
  assert.equal(row.tabIndex, 0);
  assert.equal(group.getAttribute('aria-label'), 'Действия сообщения');
  assert.deepEqual(Array.from(group.querySelectorAll(':scope > button'), (b) => [b.className, b.textContent, b.title]), [
    ['mr-message-reply', '↩', 'Ответить'], ['mr-message-reaction', '☺', 'Добавить реакцию'], ['mr-message-more', '⋯', 'Ещё'],
  ]);
  assert.equal(group.querySelector('.mr-message-reaction').getAttribute('aria-haspopup'), 'dialog');
  assert.equal(addMessageActions(row, null, () => {}, null, null), null, 'a row gets one bar');

  group.querySelector('.mr-message-reply').click();
  group.querySelector('.mr-message-reaction').click();
  const more = group.querySelector('.mr-message-more');
  const menu = group.querySelector('.mr-message-menu');
  more.click();
  assert.equal(menu.hidden, true, 'not allowed: the more button does nothing');
  allowed = true;
  more.click();
  assert.equal(menu.hidden, false);
  allowed = false;
  menu.querySelector('.mr-delete-message').click();
  assert.equal(menu.hidden, true);
  allowed = true;
  more.click();
  menu.querySelector('.mr-delete-message').click();
  assert.deepEqual(calls, [['reply'], ['react', 'mr-message-reaction'], ['remove']], 'removal runs only while still allowed');

  const bare = addMessageActions(t.makeRow(), null, () => {}, null, null);
  assert.deepEqual(Array.from(bare.children, (b) => b.className), ['mr-message-reply']);
});

test('Escape closes an open menu, returns focus to "more" and goes no further; leaving the row closes it', () => {
  const t = setup();
  const row = t.makeRow();
  addMessageActions(row, null, () => {}, () => {}, () => true);
  const more = row.querySelector('.mr-message-more');
  const menu = row.querySelector('.mr-message-menu');
  let reachedDocument = 0;
  t.doc.addEventListener('keydown', () => { reachedDocument += 1; });

  more.click();
  const escape = new t.window.KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
  menu.querySelector('.mr-delete-message').dispatchEvent(escape);
  assert.equal(menu.hidden, true);
  assert.equal(t.doc.activeElement, more);
  assert.equal(reachedDocument, 0);
  // With the menu closed, Escape is not the bar's business.
  more.dispatchEvent(new t.window.KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  assert.equal(reachedDocument, 1);

  more.click();
  const outside = t.doc.getElementById('chatInput');
  outside.focus();
  assert.equal(menu.hidden, true);
});

test('touch: a tap on the text focuses the row, a swipe or a tap on a picture or link does not; a press elsewhere unfocuses', () => {
  const t = setup();
  const row = t.makeRow();
  addMessageActions(row, null, () => {}, null, null);
  const text = row.querySelector('.chat-text');
  const cases = [
    ['swipe', text, { x: 10, y: 10 }, { x: 10, y: 60 }, false],
    ['mouse click', text, { x: 10, y: 10, kind: 'mouse' }, { x: 10, y: 10, kind: 'mouse' }, false],
    ['tap on the picture', row.querySelector('img'), { x: 10, y: 10 }, { x: 11, y: 11 }, false],
    ['tap on a link', row.querySelector('a'), { x: 10, y: 10 }, { x: 10, y: 10 }, false],
    ['tap on the text', text, { x: 10, y: 10 }, { x: 14, y: 15 }, true],
    ['pen tap', text, { x: 10, y: 10, kind: 'pen' }, { x: 10, y: 12, kind: 'pen' }, true],
  ];
  for (const [name, target, down, up, focused] of cases) {
    t.doc.body.focus();
    t.doc.activeElement?.blur?.();
    t.pointer(target, 'pointerdown', down);
    t.pointer(target, 'pointerup', up);
    assert.equal(t.doc.activeElement === row, focused, name);
  }
  t.pointer(text, 'pointerdown');
  t.pointer(text, 'pointercancel');
  t.pointer(text, 'pointerup');
  assert.equal(t.doc.activeElement, row, 'a cancelled press changes nothing');

  t.pointer(row.querySelector('.chat-line'), 'pointerdown');
  assert.equal(t.doc.activeElement, row, 'a press inside keeps the focus');
  t.pointer(t.doc.getElementById('chatInput'), 'pointerdown');
  assert.notEqual(t.doc.activeElement, row);

  assert.equal(isTap({ x: 0, y: 0 }, { x: 5, y: 6 }), true);
  assert.equal(isTap({ x: 0, y: 0 }, { x: 6, y: 6 }), false);
});
