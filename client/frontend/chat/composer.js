// The composer's controls: Enter sends (Shift+Enter breaks the line), a pasted or picked picture is
// handed on, the field grows with its text, and a small emoji picker inserts at the selection.

import { uiIcon } from '../icons.js';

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

export function initChatComposer(bindings) {
  const { ui } = bindings;
  const doc = bindings.document || globalThis.document;
  const onSend = bindings.onSend;
  const onImage = bindings.onImage;
  let emojiButton = null;
  let picker = null;

  function resize() {
    const input = ui.chatInput;
    if (!input) return;
    input.style.height = 'auto';
    input.style.height = `${Math.min(COMPOSER_MAX_HEIGHT, input.scrollHeight || 0) || ''}px`;
  }

  function closeEmojiPicker() {
    if (picker) picker.hidden = true;
    emojiButton?.setAttribute('aria-expanded', 'false');
  }

  function insertEmoji(emoji) {
    const input = ui.chatInput;
    if (!input || input.disabled) return;
    const start = input.selectionStart ?? input.value.length;
    const end = input.selectionEnd ?? start;
    input.value = (input.value.slice(0, start) + emoji + input.value.slice(end)).slice(0, CHAT_TEXT_MAX);
    const caret = Math.min(start + emoji.length, input.value.length);
    input.focus();
    input.setSelectionRange?.(caret, caret);
    closeEmojiPicker();
    resize();
  }

  function buildEmojiPicker() {
    const composer = ui.chatInput?.parentElement;
    if (!composer || doc.getElementById('mrEmojiButton')) return;
    emojiButton = doc.createElement('button');
    emojiButton.id = 'mrEmojiButton';
    emojiButton.type = 'button';
    emojiButton.className = 'mr-icon-btn mr-emoji-button';
    emojiButton.title = 'Эмодзи';
    emojiButton.setAttribute('aria-label', 'Эмодзи');
    emojiButton.setAttribute('aria-haspopup', 'true');
    emojiButton.setAttribute('aria-expanded', 'false');
    emojiButton.innerHTML = uiIcon('smile');
    picker = doc.createElement('div');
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
      choice.addEventListener('click', () => insertEmoji(emoji));
      picker.append(choice);
    }
    emojiButton.addEventListener('click', () => {
      if (ui.chatInput?.disabled) return;
      const open = picker.hidden;
      picker.hidden = !open;
      emojiButton.setAttribute('aria-expanded', String(open));
    });
    ui.chatInput.before(emojiButton);
    composer.append(picker);
  }

  function labelControls() {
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

  function wire() {
    labelControls();
    buildEmojiPicker();
    ui.chatInput?.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter' || event.shiftKey || event.isComposing || event.keyCode === 229) return;
      event.preventDefault();
      onSend();
    });
    ui.chatInput?.addEventListener('input', resize);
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

  if (bindings.wire !== false) wire();

  return { resize, closeEmojiPicker, insertEmoji };
}
