// Push-to-talk shortcut texts: modifier names in a fixed order, then one key name, joined by "+".
// Key names come from the physical key (KeyboardEvent.code), so they do not depend on the layout;
// the desktop host accepts the same names for its global shortcuts.

export const DEFAULT_PTT_KEY = 'F8';
const MODIFIERS = Object.freeze(['Control', 'Alt', 'Shift', 'Meta']);
const MODIFIER_FLAGS = Object.freeze({ Control: 'ctrlKey', Alt: 'altKey', Shift: 'shiftKey', Meta: 'metaKey' });
// Position of each modifier name in a shortcut; "CommandOrControl" is the host's other name for Control.
const MODIFIER_ORDER = Object.freeze({ Control: 0, CommandOrControl: 0, Alt: 1, Shift: 2, Meta: 3 });
const LABELS = Object.freeze({ CommandOrControl: 'Ctrl', Control: 'Ctrl', Meta: 'Win' });
const NAMED_KEYS = new Set([
  'Space', 'Enter', 'Tab', 'Backspace', 'Escape', 'Insert', 'Delete', 'Home', 'End', 'PageUp', 'PageDown',
  'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Minus', 'Equal', 'BracketLeft', 'BracketRight',
  'Backslash', 'Semicolon', 'Quote', 'Backquote', 'Comma', 'Period', 'Slash',
]);
const MODIFIER_CODES = new Set([
  'ControlLeft', 'ControlRight', 'AltLeft', 'AltRight', 'ShiftLeft', 'ShiftRight', 'MetaLeft', 'MetaRight',
  'OSLeft', 'OSRight',
]);
// Longer than any real shortcut; a stored text beyond it is not one.
const MAX_SHORTCUT_LENGTH = 64;

/** The trimmed text; anything that is not a text becomes empty. */
export function normalizePttShortcut(value) {
  return typeof value === 'string' ? value.trim() : '';
}

/** The shortcut's key name for a physical key code, or '' when that key cannot be a shortcut. */
export function pttKeyNameFromCode(code) {
  if (typeof code !== 'string') return '';
  let match = /^Key([A-Z])$/.exec(code);
  if (match) return match[1];
  match = /^Digit([0-9])$/.exec(code);
  if (match) return match[1];
  match = /^F([1-9]|1[0-9]|2[0-4])$/.exec(code);
  if (match) return code;
  if (/^Numpad[0-9]$/.test(code)) return code;
  return NAMED_KEYS.has(code) ? code : '';
}

export function isModifierKeyCode(code) {
  return MODIFIER_CODES.has(code);
}

/** The part after the last "+". */
export function pttShortcutBase(shortcut) {
  const text = normalizePttShortcut(shortcut);
  return text.slice(text.lastIndexOf('+') + 1);
}

/** The shortcut text of a key event, or '' when its key has no name. */
export function keyboardEventToPttShortcut(event) {
  const key = pttKeyNameFromCode(event?.code);
  if (!key) return '';
  return [...MODIFIERS.filter((name) => event[MODIFIER_FLAGS[name]]), key].join('+');
}

/** The shortcut as shown to the user. */
export function pttShortcutLabel(shortcut) {
  const text = normalizePttShortcut(shortcut) || DEFAULT_PTT_KEY;
  return text.split('+').map((part) => LABELS[part] ?? part).join('+');
}

/**
 * Whether a key event is the shortcut. On key down the four modifiers must be held exactly as the
 * shortcut names them; on key up the key alone decides (the modifiers may be gone already).
 */
export function eventMatchesPttShortcut(event, shortcut, keyup = false) {
  const base = pttShortcutBase(shortcut);
  if (!base || pttKeyNameFromCode(event?.code) !== base) return false;
  if (keyup) return true;
  const named = new Set(normalizePttShortcut(shortcut).split('+').slice(0, -1)
    .map((name) => MODIFIERS[MODIFIER_ORDER[name]] ?? name));
  return MODIFIERS.every((name) => Boolean(event[MODIFIER_FLAGS[name]]) === named.has(name));
}

/** True for a text the page itself could have made: known modifiers in order, then one key name. */
export function isValidPttShortcut(text) {
  if (typeof text !== 'string' || text.length === 0 || text.length > MAX_SHORTCUT_LENGTH) return false;
  const parts = text.split('+');
  const key = parts.pop();
  const knownKey = /^[A-Z0-9]$/.test(key) || (key !== '' && pttKeyNameFromCode(key) === key);
  const order = parts.map((name) => (Object.hasOwn(MODIFIER_ORDER, name) ? MODIFIER_ORDER[name] : -1));
  return knownKey && order.every((index, i) => index >= 0 && (i === 0 || index > order[i - 1]));
}

/** The stored shortcut as loaded: trimmed, and the default when empty or not a shortcut at all. */
export function loadStoredPttKey(value) {
  const text = normalizePttShortcut(value);
  return isValidPttShortcut(text) ? text : DEFAULT_PTT_KEY;
}
