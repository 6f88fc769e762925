// The friends page: the request list with its badge, the friend list, and the actions taken from
// both (answer a request, open a conversation or a bot's profile, remove a friend).

import { escapeHtml, initials } from '../utils/strings.js';
import { renderKeyedRows, renderNote } from '../utils/keyed-list.js';
import { activityTextFor, friendCodeOf } from '../core/social-model.js';

function unreadCountFrom(map, id) {
  if (!map) return 0;
  const value = map instanceof Map ? (map.get(id) ?? map.get(String(id))) : (map[id] ?? map[String(id)]);
  const n = Number(value);
  return Number.isFinite(n) && n > 0 ? n : 0;
}

function requestRowsHtml(social) {
  const incoming = social.incoming.map((request) => {
    const code = friendCodeOf(request) || '------';
    return `<div class="friend-request-row" data-request-id="${escapeHtml(Number(request.requestId) || 0)}">`
      + `<span class="friend-request-main"><span class="friend-name">${escapeHtml(request.nickname || 'Пользователь')}</span>`
      + `<span class="friend-code">#${escapeHtml(code)}</span></span>`
      + '<span class="friend-request-actions">'
      + '<button type="button" class="friend-accept" data-friend-action="accept" title="Принять">✓</button>'
      + '<button type="button" class="friend-reject" data-friend-action="reject" title="Отклонить">×</button>'
      + '</span></div>';
  });
  const outgoing = social.outgoing.map((request) => (
    '<div class="friend-request-row outgoing">'
    + `<span class="friend-request-main"><span class="friend-name">${escapeHtml(request.nickname || 'Пользователь')}</span>`
    + `<span class="friend-code">запрос отправлен · #${escapeHtml(friendCodeOf(request) || '------')}</span></span>`
    + '</div>'
  ));
  return incoming.join('') + outgoing.join('');
}

function friendStatusText(friend) {
  if (friend.isBot) return friend.botKind === 'radio-record' ? '📻 Radio Record · готов к приглашению' : '🤖 Системный бот';
  return activityTextFor(friend, friend.online ? 'В сети' : 'Не в сети');
}

function friendRowHtml(friend, { active, unread }) {
  const id = Number(friend.id) || 0;
  const bot = Boolean(friend.isBot);
  const classes = ['friend-row'];
  if (active) classes.push('active');
  if (bot) classes.push('bot-friend');
  const badge = !bot && unread > 0 ? `<span class="unread-badge">${unread > 99 ? '99+' : unread}</span>` : '';
  return `<div class="${classes.join(' ')}" data-friend-id="${id}" data-online="${friend.online ? 'true' : 'false'}">`
    + `<button type="button" class="friend-open" data-friend-action="${bot ? 'profile' : 'dm'}">`
    // The layout shows an avatar in place of the dot; presence then reads from the status line.
    + `<span class="mr-avatar mr-friend-avatar" data-mr-avatar-user="${id}">${escapeHtml(initials(friend.nickname || 'Друг'))}</span>`
    + `<span class="friend-dot${friend.online ? ' online' : ''}" hidden></span>`
    + '<span class="friend-main">'
    + `<span class="friend-name">${escapeHtml(friend.nickname || 'Друг')}${bot ? ' <span class="bot-badge">БОТ</span>' : ''}</span>`
    + `<span class="friend-status">${escapeHtml(friendStatusText(friend))}</span>`
    + `<span class="friend-code">#${escapeHtml(friendCodeOf(friend) || '------')}</span>`
    + '</span></button>'
    + badge
    + '<button type="button" class="friend-remove" data-friend-action="remove" title="Удалить из друзей" aria-label="Удалить из друзей">×</button>'
    + '</div>';
}

function renderFriendsList(ctx) {
  const { state, ui } = ctx;
  if (!ui.friendsList) return;
  const friends = state.social.friends;
  if (!friends.length) {
    renderNote(ui.friendsList, '<div class="empty-note">Добавь друга по 6-значному ID.</div>');
    return;
  }
  const chat = state.activeChat || {};
  const openDmId = chat.kind === 'dm' ? Number(chat.id) : 0;
  const rows = [];
  for (const friend of friends) {
    if (!ctx.peopleSearchMatches(friend)) continue;
    const id = Number(friend.id);
    rows.push({
      key: id,
      html: friendRowHtml(friend, {
        active: openDmId !== 0 && id === openDmId,
        unread: friend.isBot ? 0 : unreadCountFrom(state.unreadDms, id),
      }),
    });
  }
  if (rows.length) renderKeyedRows(ui.friendsList, rows);
  else renderNote(ui.friendsList, '<div class="empty-note">Ничего не найдено.</div>');
}

/** The home button's mark, the request badge and list, and the friend list, from the state. */
export function renderFriendsPage(ctx) {
  const { state, ui } = ctx;
  const social = state.social;
  const chat = state.activeChat || {};
  ui.friendsHomeBtn?.classList.toggle('active', !chat.kind || chat.kind === 'none');
  if (ui.friendRequestBadge) {
    const count = social.incoming.length;
    ui.friendRequestBadge.textContent = count ? String(count) : '';
    ui.friendRequestBadge.hidden = !count;
  }
  if (ui.friendRequestsList) ui.friendRequestsList.innerHTML = requestRowsHtml(social);
  renderFriendsList(ctx);
}

function answerRequest(ctx, runListAction, button, accept) {
  const requestId = Number(button.closest('[data-request-id]')?.getAttribute('data-request-id'));
  if (!requestId) return;
  runListAction(`request:${requestId}`, async () => {
    await ctx.bindings.apiRequest(`/api/friends/requests/${requestId}/respond`, { method: 'POST', body: { accept } });
    ctx.bindings.toast(accept ? 'Друг добавлен' : 'Запрос отклонён');
    ctx.refreshSocial(true);
  }, 'Не удалось обработать запрос');
}

function removeFriend(ctx, runListAction, userId) {
  const { state, bindings } = ctx;
  const friend = ctx.socialFriendById(userId);
  if (!ctx.confirmAction(`Удалить ${friend?.nickname || 'пользователя'} из друзей?`)) return;
  runListAction(`remove:${userId}`, async () => {
    await bindings.apiRequest(`/api/friends/${userId}`, { method: 'DELETE' });
    if (state.activeChat?.kind === 'dm' && Number(state.activeChat.id) === userId) bindings.closeConversation();
    bindings.toast('Удалён из друзей');
    ctx.refreshSocial(true);
  }, 'Не удалось удалить друга');
}

/**
 * The click handler of the request and friend lists. One action per row and kind runs at a time.
 * @param {object} ctx the social context (state, bindings, refreshSocial, socialFriendById, confirmAction)
 */
export function createFriendListClickHandler(ctx) {
  const actionBusy = new Set();

  async function runListAction(key, work, fallback) {
    if (actionBusy.has(key)) return;
    actionBusy.add(key);
    try {
      await work();
    } catch (error) {
      ctx.bindings.toast(error?.message || fallback);
    } finally {
      actionBusy.delete(key);
    }
  }

  return function handleFriendListClick(event) {
    const button = event?.target?.closest?.('[data-friend-action]');
    if (!button) return;
    const action = button.getAttribute('data-friend-action');
    if (action === 'accept' || action === 'reject') {
      answerRequest(ctx, runListAction, button, action === 'accept');
      return;
    }
    const userId = Number(button.closest('[data-friend-id]')?.getAttribute('data-friend-id'));
    if (!userId) return;
    if (action === 'dm') {
      if (ctx.socialFriendById(userId)) ctx.bindings.openDm(userId);
    } else if (action === 'profile') {
      ctx.bindings.openProfile(userId);
    } else if (action === 'remove') {
      removeFriend(ctx, runListAction, userId);
    }
  };
}
