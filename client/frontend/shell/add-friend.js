// The add-friend dialog: a six-digit friend code, pre-filled from the people search, sent as one
// friend request at a time.

import { friendCodeFromSearch } from '../core/social-model.js';

const FRIEND_CODE_LENGTH = 6;
const FOCUS_DELAY_MS = 30;

/** The dialog's open, close and submit, sharing one busy flag. */
export function createAddFriendDialog(ctx) {
  const { state, ui, bindings } = ctx;
  let busy = false;

  function openAddFriendModal() {
    if (!ui.addFriendModal) return;
    if (ui.friendCodeInput) ui.friendCodeInput.value = friendCodeFromSearch(state.peopleSearch);
    ui.addFriendModal.hidden = false;
    setTimeout(() => ui.friendCodeInput?.focus(), FOCUS_DELAY_MS);
  }

  function closeAddFriendModal() {
    if (ui.addFriendModal) ui.addFriendModal.hidden = true;
  }

  function announce(reply) {
    if (reply?.user?.isBot) bindings.toast(`${reply.user.nickname || 'Бот'} добавлен в друзья`);
    else if (reply?.accepted) bindings.toast('Запрос был взаимным — вы теперь друзья');
    else bindings.toast('Запрос в друзья отправлен');
  }

  async function submitFriendRequest() {
    const code = String(ui.friendCodeInput?.value || '').trim();
    if (!new RegExp(`^\\d{${FRIEND_CODE_LENGTH}}$`).test(code)) {
      bindings.toast('Введи 6 цифр ID пользователя');
      return;
    }
    if (busy) return;
    busy = true;
    if (ui.confirmAddFriendBtn) ui.confirmAddFriendBtn.disabled = true;
    try {
      const reply = await bindings.apiRequest('/api/friends/request', { method: 'POST', body: { friendCode: code } });
      closeAddFriendModal();
      announce(reply);
      ctx.refreshSocial(true);
    } catch (error) {
      bindings.toast(error?.message || 'Не удалось отправить запрос');
    } finally {
      busy = false;
      if (ui.confirmAddFriendBtn) ui.confirmAddFriendBtn.disabled = false;
    }
  }

  return { openAddFriendModal, closeAddFriendModal, submitFriendRequest };
}

/** Buttons, the backdrop click, and a code field that keeps only digits and submits on Enter. */
export function wireAddFriendDialog(ui, dialog) {
  ui.addFriendBtn?.addEventListener('click', dialog.openAddFriendModal);
  ui.cancelAddFriendBtn?.addEventListener('click', dialog.closeAddFriendModal);
  ui.confirmAddFriendBtn?.addEventListener('click', dialog.submitFriendRequest);
  ui.addFriendModal?.addEventListener('click', (event) => {
    if (event.target === ui.addFriendModal) dialog.closeAddFriendModal();
  });
  ui.friendCodeInput?.addEventListener('input', () => {
    const digits = ui.friendCodeInput.value.replace(/\D+/g, '').slice(0, FRIEND_CODE_LENGTH);
    if (digits !== ui.friendCodeInput.value) ui.friendCodeInput.value = digits;
  });
  ui.friendCodeInput?.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      dialog.submitFriendRequest();
    }
  });
}
