// Social graph: the snapshot reload, the friends page, friend requests and the
// right-hand people panel. The main module hands in its bindings at start.

import { escapeHtml, initials } from '../utils/strings.js';
import { serverContextGuild } from '../server-context.js';
import { renderKeyedRows, renderNote } from '../utils/keyed-list.js';
import {
  emptySocial,
  normalizeSocialSnapshot,
  activityTextFor,
  normalizeActivityType,
  matchesPeopleSearch,
  friendCodeOf,
  findFriendOrPartner,
  memberRole,
  isGuildManager,
  isGuildOwner,
  friendCodeFromSearch,
  socialPushToastText,
} from '../core/social-model.js';

export { emptySocial, activityTextFor, normalizeActivityType, socialPushToastText };

const FRIEND_CODE_LENGTH = 6;
const PEOPLE_SEARCH_MAX = 64;

function noop() {}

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

const ROLE_MARKS = {
  owner: '<span class="people-role-mark owner" title="Владелец">♛</span>',
  admin: '<span class="people-role-mark admin" title="Администратор">◆</span>',
  member: '',
};

function memberRowHtml(member, guild) {
  const id = Number(member.id) || 0;
  const name = member.nickname || 'Пользователь';
  const online = Boolean(member.online);
  return `<button type="button" class="people-member-row${online ? ' online' : ''}" data-user-profile="${id}">`
    + `<span class="people-avatar" data-right-member-avatar="${id}">${escapeHtml(initials(name))}</span>`
    + '<span class="people-member-main">'
    + `<span class="people-member-name"><span class="people-member-nick">${escapeHtml(name)}</span>${ROLE_MARKS[memberRole(member, guild)]}</span>`
    + `<span class="people-member-activity${online ? ' online' : ''}">${escapeHtml(activityTextFor(member, online ? 'В сети' : 'Не в сети'))}</span>`
    + '</span>'
    + `<span class="people-presence${online ? ' online' : ''}"></span>`
    + '</button>';
}

export function initSocial(bindings) {
  const { state, ui } = bindings;
  const apiRequest = bindings.apiRequest;
  const toast = bindings.toast || noop;
  const hook = (name) => (typeof bindings[name] === 'function' ? bindings[name] : noop);
  const confirmAction = bindings.confirm || ((text) => globalThis.confirm?.(text) ?? false);

  if (!state.social) state.social = emptySocial();
  if (typeof state.peopleSearch !== 'string') state.peopleSearch = '';

  // One reload at a time; requests made meanwhile collapse into one follow-up run.
  let reloadChain = null;
  let followUp = null;
  // The session the shown snapshot belongs to; another session never sees it.
  let snapshotSession = '';
  let friendRequestBusy = false;
  const actionBusy = new Set();

  const peopleSearchMatches = (record) => matchesPeopleSearch(record, state.peopleSearch);
  const socialFriendById = (userId) => findFriendOrPartner(state.social, userId);

  function applyReloadedSnapshot(reply) {
    const code = typeof reply?.friendCode === 'string' ? reply.friendCode.trim() : '';
    if (code && code !== state.account?.friendCode) {
      if (bindings.applyAccount) bindings.applyAccount({ ...state.account, friendCode: code });
      else if (state.account) state.account.friendCode = code;
    }
    const social = normalizeSocialSnapshot(reply);
    state.social = social;
    snapshotSession = state.sessionToken;

    const guildIds = new Set(social.guilds.map((g) => Number(g.id)));
    if (!guildIds.has(Number(state.activeGuildId))) state.activeGuildId = 0;
    if (!Number(state.activeGuildId) && social.guilds.length) state.activeGuildId = Number(social.guilds[0].id) || 0;

    const chat = state.activeChat || {};
    if (chat.kind === 'dm' && !findFriendOrPartner(social, chat.id)) {
      hook('closeConversation')();
    } else if (chat.kind === 'guild-text') {
      const stillThere = social.guilds.some((g) => (Array.isArray(g.channels) ? g.channels : [])
        .some((c) => c && c.kind === 'text' && Number(c.id) === Number(chat.id)));
      if (!stillThere) hook('closeConversation')();
    }

    const voice = state.activeVoiceChannel;
    if (voice && Number(voice.id)) {
      const allowed = social.guilds.some((g) => (Array.isArray(g.channels) ? g.channels : [])
        .some((c) => c && c.kind === 'voice' && Number(c.id) === Number(voice.id) && c.canConnect !== false));
      const open = state.ws && state.ws.readyState === 1;
      if (!allowed && open) hook('send')({ type: 'switch-voice-channel', channelId: 0 });
    }
    renderSocial();
  }

  async function reloadOnce(silent) {
    const token = state.sessionToken;
    try {
      const reply = await apiRequest('/api/social');
      // A reply for a session that has since ended must not show up in the next one.
      if (!state.authenticated || state.sessionToken !== token) return;
      applyReloadedSnapshot(reply);
    } catch (error) {
      if (!state.authenticated || state.sessionToken !== token) return;
      if (error?.authRequired) {
        // The server's own reason (its `detail`) is what the sign-in screen shows.
        hook('handleExpiredSession')(error.message);
      } else if (!silent) {
        toast(error?.message || 'Не удалось обновить друзей и серверы');
      }
    }
  }

  async function runReloads(silent) {
    state.socialBusy = true;
    try {
      let next = { silent };
      while (next) {
        followUp = null;
        await reloadOnce(next.silent);
        next = state.authenticated ? followUp : null;
      }
    } finally {
      followUp = null;
      reloadChain = null;
      state.socialBusy = false;
    }
  }

  // Returns a promise that settles once a reload started after this call has finished.
  function refreshSocial(silent = false) {
    if (!state.authenticated || !state.sessionToken) return Promise.resolve();
    if (reloadChain) {
      followUp = { silent: followUp ? followUp.silent && Boolean(silent) : Boolean(silent) };
      return reloadChain;
    }
    reloadChain = runReloads(Boolean(silent));
    return reloadChain;
  }

  // Sign-out: forget everything of the previous account, including a queued follow-up.
  function resetSocial() {
    state.social = emptySocial();
    snapshotSession = '';
    followUp = null;
    renderSocial();
  }

  function renderFriendsList() {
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
      if (!peopleSearchMatches(friend)) continue;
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

  function renderRightPeople() {
    const guild = serverContextGuild(state);
    if (!guild) {
      if (ui.rightGuildName) ui.rightGuildName.textContent = 'Люди';
      if (ui.rightGuildCount) ui.rightGuildCount.textContent = '';
      if (ui.rightOnlineCount) ui.rightOnlineCount.textContent = '';
      if (ui.rightGuildMembersList) {
        renderNote(ui.rightGuildMembersList, '');
        ui.rightGuildMembersList.hidden = true;
      }
      if (ui.rightGuildMembersSection) ui.rightGuildMembersSection.hidden = true;
      if (ui.rightGuildActions) ui.rightGuildActions.hidden = true;
      return;
    }
    const members = Array.isArray(guild.members) ? guild.members.filter((m) => m && typeof m === 'object') : [];
    const searching = Boolean(String(state.peopleSearch || '').trim());
    const matching = searching ? members.filter(peopleSearchMatches) : members;
    const onlineCount = members.reduce((n, m) => n + (m.online ? 1 : 0), 0);
    if (ui.rightGuildName) ui.rightGuildName.textContent = 'Участники';
    if (ui.rightGuildCount) {
      ui.rightGuildCount.textContent = searching ? `· ${matching.length}/${members.length}` : `· ${members.length}`;
    }
    if (ui.rightOnlineCount) ui.rightOnlineCount.textContent = onlineCount > 0 ? `· ${onlineCount} онлайн` : '';
    const manager = isGuildManager(guild);
    const owner = isGuildOwner(guild);
    if (ui.rightInviteGuildBtn) ui.rightInviteGuildBtn.hidden = !manager;
    if (ui.rightEditGuildBtn) ui.rightEditGuildBtn.hidden = !owner;
    if (ui.rightGuildActions) ui.rightGuildActions.hidden = !(manager || owner);
    if (ui.rightGuildMembersSection) ui.rightGuildMembersSection.hidden = false;
    if (ui.rightGuildMembersList) {
      ui.rightGuildMembersList.hidden = false;
      if (matching.length) {
        renderKeyedRows(ui.rightGuildMembersList, matching.map((m) => ({ key: `${guild.id}:${m.id}`, html: memberRowHtml(m, guild) })));
      } else {
        renderNote(ui.rightGuildMembersList, '<div class="empty-note">На сервере пока никого нет.</div>');
      }
    }
    hook('decorateMembers')(guild, ui.rightGuildMembersList);
  }

  function renderSocial() {
    if (snapshotSession && snapshotSession !== state.sessionToken) {
      state.social = emptySocial();
      snapshotSession = '';
    }
    const social = state.social;
    const chat = state.activeChat || {};
    ui.friendsHomeBtn?.classList.toggle('active', !chat.kind || chat.kind === 'none');
    if (ui.friendRequestBadge) {
      const count = social.incoming.length;
      ui.friendRequestBadge.textContent = count ? String(count) : '';
      ui.friendRequestBadge.hidden = !count;
    }
    if (ui.friendRequestsList) ui.friendRequestsList.innerHTML = requestRowsHtml(social);
    renderFriendsList();
    hook('renderCommunity')();
    renderRightPeople();
    hook('renderNotificationRuleButtons')();
    hook('renderLayout')();
  }

  function openAddFriendModal() {
    if (!ui.addFriendModal) return;
    if (ui.friendCodeInput) ui.friendCodeInput.value = friendCodeFromSearch(state.peopleSearch);
    ui.addFriendModal.hidden = false;
    setTimeout(() => ui.friendCodeInput?.focus(), 30);
  }

  function closeAddFriendModal() {
    if (ui.addFriendModal) ui.addFriendModal.hidden = true;
  }

  async function submitFriendRequest() {
    const code = String(ui.friendCodeInput?.value || '').trim();
    if (!new RegExp(`^\\d{${FRIEND_CODE_LENGTH}}$`).test(code)) {
      toast('Введи 6 цифр ID пользователя');
      return;
    }
    if (friendRequestBusy) return;
    friendRequestBusy = true;
    if (ui.confirmAddFriendBtn) ui.confirmAddFriendBtn.disabled = true;
    try {
      const reply = await apiRequest('/api/friends/request', { method: 'POST', body: { friendCode: code } });
      closeAddFriendModal();
      if (reply?.user?.isBot) toast(`${reply.user.nickname || 'Бот'} добавлен в друзья`);
      else if (reply?.accepted) toast('Запрос был взаимным — вы теперь друзья');
      else toast('Запрос в друзья отправлен');
      refreshSocial(true);
    } catch (error) {
      toast(error?.message || 'Не удалось отправить запрос');
    } finally {
      friendRequestBusy = false;
      if (ui.confirmAddFriendBtn) ui.confirmAddFriendBtn.disabled = false;
    }
  }

  async function runListAction(key, work, fallback) {
    if (actionBusy.has(key)) return;
    actionBusy.add(key);
    try {
      await work();
    } catch (error) {
      toast(error?.message || fallback);
    } finally {
      actionBusy.delete(key);
    }
  }

  function handleFriendListClick(event) {
    const button = event?.target?.closest?.('[data-friend-action]');
    if (!button) return;
    const action = button.getAttribute('data-friend-action');
    if (action === 'accept' || action === 'reject') {
      const requestId = Number(button.closest('[data-request-id]')?.getAttribute('data-request-id'));
      if (!requestId) return;
      const accept = action === 'accept';
      runListAction(`request:${requestId}`, async () => {
        await apiRequest(`/api/friends/requests/${requestId}/respond`, { method: 'POST', body: { accept } });
        toast(accept ? 'Друг добавлен' : 'Запрос отклонён');
        refreshSocial(true);
      }, 'Не удалось обработать запрос');
      return;
    }
    const userId = Number(button.closest('[data-friend-id]')?.getAttribute('data-friend-id'));
    if (!userId) return;
    if (action === 'dm') {
      if (socialFriendById(userId)) hook('openDm')(userId);
    } else if (action === 'profile') {
      hook('openProfile')(userId);
    } else if (action === 'remove') {
      const friend = socialFriendById(userId);
      if (!confirmAction(`Удалить ${friend?.nickname || 'пользователя'} из друзей?`)) return;
      runListAction(`remove:${userId}`, async () => {
        await apiRequest(`/api/friends/${userId}`, { method: 'DELETE' });
        if (state.activeChat?.kind === 'dm' && Number(state.activeChat.id) === userId) hook('closeConversation')();
        toast('Удалён из друзей');
        refreshSocial(true);
      }, 'Не удалось удалить друга');
    }
  }

  // social-refresh push: the toast for the two announcing reasons, then a silent reload.
  // The community module sees the push once the reload has landed (it forwards to publications).
  async function handleSocialPush(message) {
    const text = socialPushToastText(message);
    if (text) toast(text);
    await refreshSocial(true);
    hook('passSocialPush')(message);
  }

  function setPeopleSearch(text) {
    state.peopleSearch = String(text ?? '').slice(0, PEOPLE_SEARCH_MAX);
    if (ui.peopleSearchClear) ui.peopleSearchClear.hidden = !state.peopleSearch;
    renderSocial();
  }

  function wire() {
    ui.addFriendBtn?.addEventListener('click', openAddFriendModal);
    ui.cancelAddFriendBtn?.addEventListener('click', closeAddFriendModal);
    ui.confirmAddFriendBtn?.addEventListener('click', submitFriendRequest);
    ui.addFriendModal?.addEventListener('click', (event) => {
      if (event.target === ui.addFriendModal) closeAddFriendModal();
    });
    ui.friendCodeInput?.addEventListener('input', () => {
      const digits = ui.friendCodeInput.value.replace(/\D+/g, '').slice(0, FRIEND_CODE_LENGTH);
      if (digits !== ui.friendCodeInput.value) ui.friendCodeInput.value = digits;
    });
    ui.friendCodeInput?.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') {
        event.preventDefault();
        submitFriendRequest();
      }
    });
    ui.friendRequestsList?.addEventListener('click', handleFriendListClick);
    ui.friendsList?.addEventListener('click', handleFriendListClick);
    ui.peopleSearchInput?.addEventListener('input', () => setPeopleSearch(ui.peopleSearchInput.value));
    ui.peopleSearchClear?.addEventListener('click', () => {
      if (ui.peopleSearchInput) ui.peopleSearchInput.value = '';
      setPeopleSearch('');
      ui.peopleSearchInput?.focus();
    });
    ui.rightGuildMembersList?.addEventListener('click', (event) => {
      const row = event.target?.closest?.('[data-user-profile]');
      const id = Number(row?.getAttribute('data-user-profile'));
      if (id) hook('openProfile')(id);
    });
  }

  if (bindings.wire !== false) wire();

  return {
    refreshSocial,
    resetSocial,
    renderSocial,
    renderRightPeople,
    socialFriendById,
    peopleSearchMatches,
    openAddFriendModal,
    closeAddFriendModal,
    submitFriendRequest,
    handleFriendListClick,
    handleSocialPush,
    activityTextFor,
    normalizeActivityType,
  };
}
