// The home column's conversation list and the friends page's avatars and filter.

import { escapeHtml, initials } from '../utils/strings.js';
import { renderKeyedRows, renderNote } from '../utils/keyed-list.js';
import { layout, doc, byId } from './context.js';

export function renderConversations(state) {
  const list = byId('mrConversations');
  if (!list) return;
  const friends = state.social?.friends || [];
  if (!friends.length) {
    renderNote(list, '<div class="mr-conversations-empty">Добавьте друга по ID.<br>Здесь появятся ваши диалоги.</div>');
    return;
  }
  const openId = state.activeChat?.kind === 'dm' ? Number(state.activeChat.id) : 0;
  renderKeyedRows(list, friends.map((friend) => {
    const id = Number(friend.id) || 0;
    const name = friend.nickname || 'Друг';
    const verb = friend.isBot ? 'Профиль ' : 'Написать ';
    // Named by its own text, so the name holds what is shown; the verb is read out only.
    const html = `<button type="button" class="mr-conversation${openId && id === openId ? ' active' : ''}" data-mr-conversation="${id}" title="${escapeHtml(verb + name)}">`
      + `<span class="mr-visually-hidden">${verb}</span>`
      + `<span class="mr-avatar" data-mr-avatar-user="${id}" aria-hidden="true">${escapeHtml(initials(name))}</span>`
      + `<span class="mr-conversation-name">${escapeHtml(name)}</span>`
      + `<span class="mr-conversation-dot${friend.online ? ' online' : ''}"></span>`
      + '</button>';
    return { key: id, html };
  }));
  tintAvatars(list, friends);
}

function tintAvatars(container, records) {
  const renderAvatar = layout.bindings?.renderAvatar;
  if (typeof renderAvatar !== 'function') return;
  const byUser = new Map(records.map((r) => [String(Number(r.id) || 0), r]));
  for (const el of container.querySelectorAll('[data-mr-avatar-user]')) {
    const record = byUser.get(el.getAttribute('data-mr-avatar-user'));
    if (record) renderAvatar(el, record);
  }
}

export function decorateFriendRows(state) {
  const list = byId('friendsList');
  if (!list) return;
  const friends = state.social?.friends || [];
  const byUser = new Map(friends.map((f) => [String(Number(f.id) || 0), f]));
  for (const row of list.querySelectorAll('.friend-row[data-friend-id]')) {
    const open = row.querySelector('.friend-open');
    if (!open || open.querySelector('.mr-friend-avatar')) continue;
    const id = row.getAttribute('data-friend-id');
    const friend = byUser.get(id);
    const avatar = doc().createElement('span');
    avatar.className = 'mr-avatar mr-friend-avatar';
    avatar.setAttribute('data-mr-avatar-user', id);
    avatar.textContent = initials(friend?.nickname || 'Друг');
    const dot = open.querySelector('.friend-dot');
    if (dot) dot.hidden = true;
    open.insertBefore(avatar, open.firstChild);
  }
  tintAvatars(list, friends);
}

export function applyFriendsFilter(state) {
  const filter = layout.friendsFilter;
  const d = doc();
  for (const button of d.querySelectorAll('[data-mr-filter]')) {
    button.setAttribute('aria-pressed', String(button.getAttribute('data-mr-filter') === filter));
  }
  const social = state.social || {};
  const requests = byId('friendRequestsList');
  const invites = byId('guildInvitesList');
  const friendsList = byId('friendsList');
  if (requests) requests.hidden = filter === 'online';
  if (invites) invites.hidden = filter === 'online';
  if (friendsList) {
    friendsList.hidden = filter === 'requests';
    for (const row of friendsList.querySelectorAll('.friend-row')) {
      row.hidden = filter === 'online' && row.getAttribute('data-online') !== 'true';
    }
  }
  const empty = byId('mrFriendsEmpty');
  if (empty) {
    let text = '';
    if (filter === 'requests' && !(social.incoming?.length || social.outgoing?.length || social.guildInvites?.length)) {
      text = 'Новых запросов и приглашений пока нет.';
    } else if (filter === 'online' && !(social.friends || []).some((f) => f.online)) {
      text = 'Сейчас никто из друзей не в сети.';
    }
    empty.textContent = text;
    empty.hidden = !text;
  }
}

export function setFriendsFilter(filter) {
  layout.friendsFilter = ['all', 'online', 'requests'].includes(filter) ? filter : 'all';
  if (layout.bindings) applyFriendsFilter(layout.bindings.state);
}
