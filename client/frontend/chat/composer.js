// The composer's controls: Enter sends (Shift+Enter breaks the line), a pasted or picked picture is
// handed on, the field grows with its text, and a small emoji picker inserts at the selection.

import { uiIcon } from '../icons.js';
import { requireBindings } from '../utils/bindings.js';
import { createElement } from '../utils/dom.js';

export const CHAT_TEXT_MAX = 1000;
const COMPOSER_MAX_HEIGHT = 130;
export const COMPOSER_EMOJI = Object.freeze(['👋', '💚', '✨', '🔥', '😂', '☕', '🎧', '🌿', '🙌', '❤️', '🎮', '🌙']);
const IMAGE_ACCEPT = 'image/jpeg,image/png,image/webp';

/** The first pasted file that is a picture, or null. */
export function pastedImageFile(clipboardData) {
  const items = Array.from(clipboardData?.items || []);
  for (const item of items) {
    if (item.kind === 'file' && String(item.type).startsWith('image/')) {
      const file = item.getAsFile();
      if (file) return file;
    }
  }
  return Array.from(clipboardData?.files || []).find((file) => String(file.type).startsWith('image/')) || null;
}

// What `initChatComposer` needs, by kind; `document` and `wire` are optional.
const NEEDS = Object.freeze({ ui: 'object', onSend: 'function', onImage: 'function' });

function resize(ui) {
  const input = ui.chatInput;
  if (!input) return;
  input.style.height = 'auto';
  input.style.height = `${Math.min(COMPOSER_MAX_HEIGHT, input.scrollHeight || 0) || ''}px`;
}

function closeEmojiPicker(composer) {
  if (composer.picker) composer.picker.hidden = true;
  composer.emojiButton?.setAttribute('aria-expanded', 'false');
}

function insertEmoji(composer, emoji) {
  const input = composer.ui.chatInput;
  if (!input || input.disabled) return;
  const start = input.selectionStart ?? input.value.length;
  const end = input.selectionEnd ?? start;
  input.value = (input.value.slice(0, start) + emoji + input.value.slice(end)).slice(0, CHAT_TEXT_MAX);
  const caret = Math.min(start + emoji.length, input.value.length);
  input.focus();
  input.setSelectionRange?.(caret, caret);
  closeEmojiPicker(composer);
  resize(composer.ui);
}

function createEmojiButton(doc) {
  const button = createElement(doc, 'button', {
    id: 'mrEmojiButton', type: 'button', className: 'mr-icon-btn mr-emoji-button', title: 'Эмодзи',
    'aria-label': 'Эмодзи', 'aria-haspopup': 'true', 'aria-expanded': 'false',
  });
  button.innerHTML = uiIcon('smile');
  return button;
}

function createEmojiPicker(doc, onChoice) {
  const picker = doc.createElement('div');
  picker.id = 'mrEmojiPicker';
  picker.className = 'mr-emoji-picker';
  picker.hidden = true;
  picker.setAttribute('role', 'group');
  picker.setAttribute('aria-label', 'Эмодзи');
  for (const emoji of COMPOSER_EMOJI) {
    const choice = doc.createElement('button');
    choice.type = 'button';
    choice.className = 'mr-emoji-choice';
    choice.textContent = emoji;
    choice.setAttribute('aria-label', `Добавить ${emoji}`);
    choice.addEventListener('click', () => onChoice(emoji));
    picker.append(choice);
  }
  return picker;
}

function buildEmojiPicker(composer) {
  const { ui, doc } = composer;
  const container = ui.chatInput?.parentElement;
  if (!container || doc.getElementById('mrEmojiButton')) return;
  const button = createEmojiButton(doc);
  const picker = createEmojiPicker(doc, (emoji) => insertEmoji(composer, emoji));
  composer.emojiButton = button;
  composer.picker = picker;
  button.addEventListener('click', () => {
    if (ui.chatInput?.disabled) return;
    const open = picker.hidden;
    picker.hidden = !open;
    button.setAttribute('aria-expanded', String(open));
  });
  ui.chatInput.before(button);
  container.append(picker);
}

function labelControls(ui) {
  const input = ui.chatInput;
  if (input) {
    input.maxLength = CHAT_TEXT_MAX;
    input.rows = 1;
    input.placeholder = 'Написать сообщение…';
    input.setAttribute('aria-label', 'Сообщение');
  }
  if (ui.sendChatBtn) {
    ui.sendChatBtn.title = 'Отправить';
    ui.sendChatBtn.setAttribute('aria-label', 'Отправить');
    if (!ui.sendChatBtn.querySelector('svg')) ui.sendChatBtn.innerHTML = uiIcon('arrow-up');
  }
  if (ui.attachImageBtn) {
    ui.attachImageBtn.title = 'Отправить фотографию';
    ui.attachImageBtn.setAttribute('aria-label', 'Отправить фотографию');
    if (!ui.attachImageBtn.querySelector('svg')) ui.attachImageBtn.innerHTML = uiIcon('plus-circle');
  }
  if (ui.chatImageInput) ui.chatImageInput.accept = IMAGE_ACCEPT;
}

function wire(composer, { onSend, onImage }) {
  const { ui } = composer;
  labelControls(ui);
  buildEmojiPicker(composer);
  ui.chatInput?.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' || event.shiftKey || event.isComposing || event.keyCode === 229) return;
    event.preventDefault();
    onSend();
  });
  ui.chatInput?.addEventListener('input', () => resize(ui));
  ui.chatInput?.addEventListener('paste', (event) => {
    const file = pastedImageFile(event.clipboardData);
    if (!file) return;
    event.preventDefault();
    onImage(file);
  });
  ui.sendChatBtn?.addEventListener('click', () => onSend());
  ui.attachImageBtn?.addEventListener('click', () => {
    if (!ui.attachImageBtn.disabled) ui.chatImageInput?.click();
  });
  ui.chatImageInput?.addEventListener('change', () => {
    const file = ui.chatImageInput.files?.[0];
    if (file) onImage(file);
  });
}

/** The composer's controls. Throws a TypeError naming every missing binding (see `NEEDS`). */
export function initChatComposer(bindings) {
  requireBindings('chat composer', bindings, NEEDS);
  const composer = {
    ui: bindings.ui, doc: bindings.document || globalThis.document, emojiButton: null, picker: null,
  };
  if (bindings.wire !== false) wire(composer, bindings);
  return {
    resize: () => resize(composer.ui),
    closeEmojiPicker: () => closeEmojiPicker(composer),
    insertEmoji: (emoji) => insertEmoji(composer, emoji),
  };
}
