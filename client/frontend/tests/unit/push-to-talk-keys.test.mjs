import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  keyboardEventToPttShortcut, eventMatchesPttShortcut, pttShortcutLabel, pttShortcutBase, normalizePttShortcut,
  loadStoredPttKey, isModifierKeyCode,
} from '../../voice/ptt-key-model.js';

const key = (code, mods = {}) => ({ code, ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, ...mods });

describe('the shortcut text of a key event', () => {
  const cases = [
    [key('F8'), 'F8'],
    [key('F24'), 'F24'],
    [key('KeyK', { ctrlKey: true, shiftKey: true }), 'Control+Shift+K'],
    [key('KeyQ', { metaKey: true, altKey: true, ctrlKey: true, shiftKey: true }), 'Control+Alt+Shift+Meta+Q'],
    [key('Digit0', { altKey: true }), 'Alt+0'],
    [key('Numpad7'), 'Numpad7'],
    [key('Space'), 'Space'],
    [key('Backquote'), 'Backquote'],
    [key('Quote', { shiftKey: true }), 'Shift+Quote'],
    // keys without a name
    [key('F25'), ''],
    [key('CapsLock'), ''],
    [key('NumpadAdd'), ''],
    [key('NumpadEnter'), ''],
    [key('IntlBackslash'), ''],
    [key('ShiftLeft', { shiftKey: true }), ''],
    [key(''), ''],
    [{}, ''],
  ];
  for (const [event, expected] of cases) {
    test(`${JSON.stringify(event)} -> "${expected}"`, () => assert.equal(keyboardEventToPttShortcut(event), expected));
  }

  test('the layout does not matter: the code decides, not the typed character', () => {
    assert.equal(keyboardEventToPttShortcut({ ...key('KeyQ'), key: 'й' }), 'Q');
  });

  test('modifier keys are told apart from named keys', () => {
    for (const code of ['ControlLeft', 'ControlRight', 'AltRight', 'ShiftLeft', 'MetaLeft', 'OSRight']) assert.ok(isModifierKeyCode(code), code);
    for (const code of ['KeyA', 'CapsLock', 'F8']) assert.ok(!isModifierKeyCode(code), code);
  });
});

describe('matching a key event against a shortcut', () => {
  const cases = [
    // event, shortcut, key up, matches
    [key('F8'), 'F8', false, true],
    [key('F8', { shiftKey: true }), 'F8', false, false],
    [key('F8', { shiftKey: true }), 'F8', true, true],
    [key('F9'), 'F8', false, false],
    [key('KeyK', { ctrlKey: true, shiftKey: true }), 'Control+Shift+K', false, true],
    [key('KeyK', { ctrlKey: true }), 'Control+Shift+K', false, false],
    [key('KeyK', { ctrlKey: true, shiftKey: true, altKey: true }), 'Control+Shift+K', false, false],
    [key('KeyK'), 'Control+Shift+K', true, true],
    [key('KeyK', { ctrlKey: true }), 'CommandOrControl+K', false, true],
    [key('KeyK'), '', false, false],
  ];
  for (const [event, shortcut, keyup, expected] of cases) {
    test(`${event.code}${['ctrlKey', 'altKey', 'shiftKey', 'metaKey'].filter((m) => event[m]).map((m) => '+' + m).join('')} ${keyup ? 'up' : 'down'} vs "${shortcut}"`, () => {
      assert.equal(eventMatchesPttShortcut(event, shortcut, keyup), expected);
    });
  }
});

describe('labels and parts', () => {
  const cases = [
    ['F8', 'F8', 'F8'],
    ['', 'F8', ''],
    ['Control+Shift+K', 'Ctrl+Shift+K', 'K'],
    ['CommandOrControl+Alt+Space', 'Ctrl+Alt+Space', 'Space'],
    ['Meta+Numpad1', 'Win+Numpad1', 'Numpad1'],
    ['  Alt+F2 ', 'Alt+F2', 'F2'],
  ];
  for (const [shortcut, label, base] of cases) {
    test(`"${shortcut}" shows as "${label}", its key is "${base}"`, () => {
      assert.equal(pttShortcutLabel(shortcut), label);
      assert.equal(pttShortcutBase(shortcut), base);
    });
  }

  test('normalising trims and turns non-texts into an empty text', () => {
    assert.deepEqual([' F8 ', '', '   ', null, 42, {}].map(normalizePttShortcut), ['F8', '', '', '', '', '']);
  });
});

describe('the stored shortcut on load', () => {
  const cases = [
    ['F8', 'F8'],
    [' Control+Shift+K ', 'Control+Shift+K'],
    ['CommandOrControl+Slash', 'CommandOrControl+Slash'],
    ['Alt+Meta+Numpad0', 'Alt+Meta+Numpad0'],
    // dropped for the default
    ['', 'F8'],
    [undefined, 'F8'],
    [null, 'F8'],
    [8, 'F8'],
    [['F9'], 'F8'],
    ['CapsLock', 'F8'],
    ['Shift+Control+K', 'F8'],
    ['Control+Control+K', 'F8'],
    ['Control+', 'F8'],
    ['Hyper+K', 'F8'],
    ['k', 'F8'],
    ['F25', 'F8'],
    ['Control+Alt+Shift+Meta+'.repeat(4) + 'K', 'F8'],
    ['<img src=x onerror=alert(1)>', 'F8'],
  ];
  for (const [stored, loaded] of cases) {
    test(`${JSON.stringify(stored)} loads as "${loaded}"`, () => assert.equal(loadStoredPttKey(stored), loaded));
  }
});
