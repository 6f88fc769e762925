// Choosing a new push-to-talk key: while capturing, every key-down is taken; Escape keeps the old key,
// a modifier alone waits for a named key, a key without a name is refused and capture goes on.

import { isModifierKeyCode, keyboardEventToPttShortcut, pttShortcutLabel } from '../voice/ptt-key-model.js';

const TEXT = Object.freeze({
  unusableKey: 'Эту клавишу назначить не удалось',
  capturing: 'Нажми новую клавишу…',
  key: (label) => `Клавиша: ${label}`,
  captureHint: 'Нажми клавишу или сочетание. Esc — отмена.',
  hint: 'Назначение хранится на этом компьютере. PTT работает и когда окно свернуто.',
});

/** The toast once a new key is stored. */
export function pttAssignedText(shortcut) {
  return `PTT назначен на ${pttShortcutLabel(shortcut)}`;
}

// What createPttKeyCapture needs; it throws naming the ones missing.
const KEY_CAPTURE_BINDINGS = Object.freeze(['state', 'ui', 'toast', 'onKey', 'onCancel']);

/**
 * @param {object} bindings
 * @param {object} bindings.state `pttKey`, `pttCapture`
 * @param {{pttKeyBtn?: HTMLElement, pttKeyHint?: HTMLElement}} bindings.ui
 * @param {(text: string) => void} bindings.toast
 * @param {(shortcut: string) => void} bindings.onKey a named key ended the capture
 * @param {() => void} bindings.onCancel Escape or a closed window ended it without change
 */
export function createPttKeyCapture(bindings) {
  const missing = KEY_CAPTURE_BINDINGS.filter((name) => bindings?.[name] === undefined);
  if (missing.length) throw new TypeError(`Murmelo key capture needs ${missing.join(', ')}`);
  const { state, ui, toast, onKey, onCancel } = bindings;
  function render() {
    const label = pttShortcutLabel(state.pttKey);
    if (ui.pttKeyBtn) {
      ui.pttKeyBtn.textContent = state.pttCapture ? TEXT.capturing : TEXT.key(label);
      ui.pttKeyBtn.classList.toggle('listening', state.pttCapture);
    }
    if (ui.pttKeyHint) ui.pttKeyHint.textContent = state.pttCapture ? TEXT.captureHint : TEXT.hint;
  }

  /** Starts waiting for a key; false when already waiting. */
  function begin() {
    if (state.pttCapture) return false;
    state.pttCapture = true;
    render();
    ui.pttKeyBtn?.blur?.();
    return true;
  }

  function end() {
    state.pttCapture = false;
    render();
  }

  /** Ends a capture in progress without change (the window closed under it). */
  function cancel() {
    if (!state.pttCapture) return;
    end();
    onCancel();
  }

  /** A key-down while capturing (the caller checks `state.pttCapture`). */
  function handleKeyDown(event) {
    event.preventDefault();
    event.stopPropagation();
    if (event.code === 'Escape' || event.key === 'Escape') {
      end();
      onCancel();
      return;
    }
    if (isModifierKeyCode(event.code)) return;
    const shortcut = keyboardEventToPttShortcut(event);
    if (!shortcut) {
      toast(TEXT.unusableKey);
      return;
    }
    end();
    onKey(shortcut);
  }

  return { begin, cancel, handleKeyDown, render };
}
