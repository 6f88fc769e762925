// Guilds and channels: the guild rail, the channel sidebar, creating guilds and channels, deleting
// channels, leaving and deleting guilds. The server decides every right and limit; this module only
// repeats them so the user is told early, and reloads the snapshot after every change.

import { escapeHtml } from './utils/strings.js';
import { paintAvatar } from './utils/avatar-paint.js';
import { uiIcon } from './icons.js';
import { isGuildManager, isGuildOwner, memberRole, friendCodeOf, activityTextFor } from './social-model.js';
import {
  channelQuotaInfo, channelQuotaToast, channelUnread, checkChannelInput, checkGuildName, findGuild,
  guildChannels, guildCreateControl, guildCreateLimit, guildMembers, guildSubtitle, guildUnread,
  normalizeChannelKind, unreadBadgeText,
} from './community-model.js';
import { initGuildInvites } from './community-ui-invites.js';
import { createOncePerKey } from './utils/once-per-key.js';

const FOCUS_DELAY_MS = 30;
const ROLE_BADGES = { owner: 'владелец', admin: 'админ', member: 'участник' };
const ROLE_MARKS = { owner: ' 👑', admin: ' 🛡', member: '' };

function noop() {}

function badgeHtml(count) {
  const text = unreadBadgeText(count);
  return text ? `<span class="unread-badge">${text}</span>` : '';
}

function guildRowHtml(guild, active, unread) {
  const id = Number(guild.id) || 0;
  return `<button type="button" class="guild-row${active ? ' active' : ''}" data-guild-id="${id}">`
    + '<span class="guild-icon" data-guild-icon></span>'
    + '<span class="guild-row-text">'
    + `<span class="guild-row-name">${escapeHtml(guild.name || 'Сервер')}</span>`
    + `<span class="guild-row-subtitle">${escapeHtml(guildSubtitle(guild))}</span>`
    + '</span>'
    + badgeHtml(unread)
    + '</button>';
}

function createControlHtml(control) {
  return `<button type="button" class="guild-create-rail-button" data-create-guild title="${escapeHtml(control.title)}"`
    + ` aria-label="${escapeHtml(control.title)}"${control.disabled ? ' disabled' : ''}>＋</button>`;
}

export function initCommunityUI(bindings) {
  const { state, ui } = bindings;
  const doc = bindings.document || globalThis.document;
  const apiRequest = bindings.apiRequest;
  const toast = bindings.toast || noop;
  const confirmAction = bindings.confirm || ((text) => globalThis.confirm?.(text) ?? false);
  const op = (name) => (typeof bindings[name] === 'function' ? bindings[name] : noop);
  const refreshSocial = (silent = true) => Promise.resolve(op('refreshSocial')(silent));
  const renderAvatar = typeof bindings.renderAvatar === 'function'
    ? bindings.renderAvatar
    : (el, name, picture, key) => paintAvatar(el, name, picture, key, bindings.serverAssetUrl || ((p) => p));

  let guildBusy = false;
  let channelBusy = false;
  const runOnce = createOncePerKey(toast);

  const activeGuild = () => findGuild(state.social, state.activeGuildId);

  const invites = initGuildInvites({
    state, ui, document: doc, apiRequest, toast, confirm: confirmAction, activeGuild, refreshSocial,
    copyToClipboard: bindings.copyToClipboard, publicAddress: bindings.publicAddress,
  });

  // ---- guild rail

  function renderGuildRail() {
    const list = ui.guildsList;
    const control = guildCreateControl(state.social, state.authenticated);
    if (ui.createGuildBtn) {
      ui.createGuildBtn.disabled = control.disabled;
      ui.createGuildBtn.title = control.title;
    }
    if (!list) return;
    const guilds = Array.isArray(state.social?.guilds) ? state.social.guilds : [];
    const activeId = Number(state.activeGuildId) || 0;
    if (!guilds.length) {
      list.innerHTML = `<div class="empty-note">Серверов пока нет.</div>${createControlHtml(control)}`;
      return;
    }
    list.innerHTML = guilds.map((g) => guildRowHtml(g, Number(g.id) === activeId, guildUnread(g, state.unreadChannels))).join('')
      + createControlHtml(control);
    for (const row of list.querySelectorAll('[data-guild-id]')) {
      const guild = findGuild(state.social, row.getAttribute('data-guild-id'));
      renderAvatar(row.querySelector('[data-guild-icon]'), guild?.name || 'Сервер', guild?.icon || '', `guild:${guild?.id}`);
    }
  }

  // ---- channel sidebar

  function isChannelViewed(channel) {
    const id = Number(channel.id);
    if (channel.kind === 'text') {
      return state.contentView === 'text' && state.activeChat?.kind === 'guild-text' && Number(state.activeChat.id) === id;
    }
    const connected = Number(state.activeVoiceChannel?.id) === id;
    return (state.contentView === 'voice' && connected)
      || (state.contentView === 'voice-preview' && Number(state.previewVoiceChannelId) === id);
  }

  function channelRowHtml(channel, manager) {
    const id = Number(channel.id) || 0;
    const kind = channel.kind;
    const viewed = isChannelViewed(channel);
    const connectedElsewhere = kind === 'voice' && !viewed && Number(state.activeVoiceChannel?.id) === id;
    const classes = ['channel-row'];
    if (viewed) classes.push('active');
    if (connectedElsewhere) classes.push('voice-connected');
    let html = `<div class="${classes.join(' ')}" data-channel-id="${id}" data-channel-kind="${kind}">`
      + '<button type="button" class="channel-open">'
      + `<span class="channel-prefix" aria-hidden="true">${kind === 'voice' ? uiIcon('volume') : '#'}</span>`
      + `<span class="channel-name">${escapeHtml(channel.name || '')}</span>`;
    if (kind === 'text') {
      html += badgeHtml(channelUnread(state.unreadChannels, id));
    } else {
      if (channel.protected) html += `<span class="channel-lock" title="Канал защищён паролем">${uiIcon('lock')}</span>`;
      html += `<span class="channel-users">${Number(channel.users) || 0}</span>`;
    }
    html += '</button>';
    if (manager) html += `<button type="button" class="channel-delete" data-channel-delete="${id}" title="Удалить канал" aria-label="Удалить канал">×</button>`;
    return `${html}</div>`;
  }

  function renderChannelList(container, channels, manager, emptyText) {
    if (!container) return;
    container.innerHTML = channels.length
      ? channels.map((c) => channelRowHtml(c, manager)).join('')
      : `<div class="empty-note">${emptyText}</div>`;
  }

  function memberRowHtml(member, guild) {
    const id = Number(member.id) || 0;
    const role = memberRole(member, guild);
    const nickname = member.nickname || 'Пользователь';
    const online = Boolean(member.online);
    return `<button type="button" class="guild-member-row" data-user-profile="${id}">`
      + `<span class="guild-member-avatar" data-member-avatar="${id}"></span>`
      + `<span class="guild-member-main"><span class="guild-member-name">${escapeHtml(nickname + ROLE_MARKS[role])}</span>`
      + `<span class="guild-member-activity">${escapeHtml(activityTextFor(member, `#${friendCodeOf(member) || '------'}`))}</span></span>`
      + `<span class="guild-role-badge ${role}">${ROLE_BADGES[role]}</span>`
      + `<span class="presence-dot${online ? ' online' : ''}" title="${online ? 'Онлайн' : 'Офлайн'}"></span>`
      + '</button>';
  }

  function renderGuildMembers(guild) {
    const list = ui.guildMembersList;
    if (!list) return;
    const members = guildMembers(guild);
    if (!members.length) {
      list.innerHTML = '<div class="empty-note">Нет участников</div>';
      return;
    }
    list.innerHTML = members.map((m) => memberRowHtml(m, guild)).join('');
    for (const el of list.querySelectorAll('[data-member-avatar]')) {
      const member = members.find((m) => String(Number(m.id) || 0) === el.getAttribute('data-member-avatar'));
      renderAvatar(el, member?.nickname || 'Пользователь', member?.avatar || '', el.getAttribute('data-member-avatar'));
    }
  }

  function setAddButton(button, quota, label) {
    if (!button) return;
    button.disabled = quota.reached;
    const title = quota.reached
      ? `Лимит ${label} каналов: ${quota.limit}`
      : `Создать ${label === 'текстовых' ? 'текстовый' : 'голосовой'} канал (${quota.count}/${quota.limit})`;
    button.title = title;
    button.setAttribute('aria-label', title);
  }

  function renderGuildChannels() {
    const guild = activeGuild();
    if (ui.activeGuildChannels && !guild) ui.activeGuildChannels.hidden = true;
    if (!guild) return;
    const manager = isGuildManager(guild);
    const owner = isGuildOwner(guild);
    if (ui.activeGuildName) ui.activeGuildName.textContent = guild.name || 'Сервер';
    if (ui.activeGuildIcon) renderAvatar(ui.activeGuildIcon, guild.name || 'Сервер', guild.icon || '', `guild:${guild.id}`);
    if (ui.inviteGuildMemberBtn) ui.inviteGuildMemberBtn.hidden = !manager;
    for (const [button, kind, label] of [[ui.addTextChannelBtn, 'text', 'текстовых'], [ui.addVoiceChannelBtn, 'voice', 'голосовых']]) {
      if (!button) continue;
      button.hidden = !manager;
      setAddButton(button, channelQuotaInfo(guild, kind), label);
    }
    if (ui.guildExitBtn) {
      ui.guildExitBtn.textContent = 'Покинуть сервер';
      ui.guildExitBtn.hidden = owner;
    }
    if (ui.editGuildBtn) ui.editGuildBtn.hidden = !(manager && typeof bindings.openServerSettings === 'function');
    // Until the settings window carries its danger tab, the owner deletes the guild from the sidebar.
    if (ui.deleteGuildSettingsBtn) ui.deleteGuildSettingsBtn.hidden = !owner || typeof bindings.openServerSettings === 'function';
    const channels = guildChannels(guild);
    renderChannelList(ui.guildTextChannels, channels.filter((c) => c.kind === 'text'), manager, 'Нет текстовых каналов');
    renderChannelList(ui.guildVoiceChannels, channels.filter((c) => c.kind === 'voice'), manager, 'Нет голосовых каналов');
    renderGuildMembers(guild);
  }

  // ---- create a guild

  function openCreateGuildModal() {
    if (state.social?.canCreateGuild === false) {
      toast(`Можно владеть максимум ${guildCreateLimit(state.social)} серверами`);
      return;
    }
    if (!ui.createGuildModal) return;
    if (ui.guildNameInput) ui.guildNameInput.value = '';
    ui.createGuildModal.hidden = false;
    setTimeout(() => ui.guildNameInput?.focus(), FOCUS_DELAY_MS);
  }

  function closeCreateGuildModal() {
    if (ui.createGuildModal) ui.createGuildModal.hidden = true;
  }

  async function submitCreateGuild() {
    if (guildBusy) return;
    const checked = checkGuildName(ui.guildNameInput?.value);
    if (checked.error) {
      toast(checked.error);
      return;
    }
    guildBusy = true;
    if (ui.confirmCreateGuildBtn) ui.confirmCreateGuildBtn.disabled = true;
    try {
      const reply = await apiRequest('/api/guilds', { method: 'POST', body: { name: checked.name } });
      closeCreateGuildModal();
      const id = Number(reply?.guild?.id) || 0;
      if (id) state.activeGuildId = id;
      await refreshSocial(true);
      toast('Сервер создан');
    } catch (error) {
      toast(error?.message || 'Не удалось создать сервер');
    } finally {
      guildBusy = false;
      if (ui.confirmCreateGuildBtn) ui.confirmCreateGuildBtn.disabled = false;
    }
  }

  // ---- create a channel

  function kindButtons() {
    return ui.channelKindPicker ? Array.from(ui.channelKindPicker.querySelectorAll('[data-channel-kind-choice]')) : [];
  }

  function setPendingChannelKind(kind) {
    const normalized = normalizeChannelKind(kind);
    state.pendingChannelKind = normalized;
    if (ui.createChannelKindLabel) ui.createChannelKindLabel.textContent = normalized === 'voice' ? 'голосовой' : 'текстовый';
    if (ui.channelPasswordFields) ui.channelPasswordFields.hidden = normalized !== 'voice';
    const guild = activeGuild();
    for (const button of kindButtons()) {
      const quota = channelQuotaInfo(guild, button.getAttribute('data-channel-kind-choice'));
      button.disabled = quota.reached;
      button.title = quota.reached ? `Лимит: ${quota.limit}` : `${quota.count}/${quota.limit}`;
      button.classList.toggle('active', quota.kind === normalized);
      button.setAttribute('aria-pressed', String(quota.kind === normalized));
    }
  }

  function openCreateChannelModal(kind = 'text') {
    const guild = activeGuild();
    if (!isGuildManager(guild) || !ui.createChannelModal) return;
    const quota = channelQuotaInfo(guild, kind);
    if (quota.reached) {
      toast(channelQuotaToast(quota));
      return;
    }
    setPendingChannelKind(quota.kind);
    if (ui.channelNameInput) ui.channelNameInput.value = '';
    if (ui.channelPasswordInput) ui.channelPasswordInput.value = '';
    ui.createChannelModal.hidden = false;
    setTimeout(() => ui.channelNameInput?.focus(), FOCUS_DELAY_MS);
  }

  function closeCreateChannelModal() {
    if (ui.createChannelModal) ui.createChannelModal.hidden = true;
  }

  async function submitCreateChannel() {
    if (channelBusy) return;
    const guild = activeGuild();
    if (!isGuildManager(guild)) return;
    const kind = normalizeChannelKind(state.pendingChannelKind);
    const quota = channelQuotaInfo(guild, kind);
    if (quota.reached) {
      toast(channelQuotaToast(quota));
      return;
    }
    const checked = checkChannelInput(ui.channelNameInput?.value, ui.channelPasswordInput?.value, kind);
    if (checked.error) {
      toast(checked.error);
      return;
    }
    channelBusy = true;
    if (ui.confirmCreateChannelBtn) ui.confirmCreateChannelBtn.disabled = true;
    try {
      await apiRequest(`/api/guilds/${Number(guild.id)}/channels`, {
        method: 'POST', body: { name: checked.name, kind, password: checked.password },
      });
      closeCreateChannelModal();
      await refreshSocial(true);
      toast(checked.password ? 'Защищённый голосовой канал создан' : 'Канал создан');
    } catch (error) {
      toast(error?.message || 'Не удалось создать канал');
    } finally {
      channelBusy = false;
      if (ui.confirmCreateChannelBtn) ui.confirmCreateChannelBtn.disabled = false;
    }
  }

  // ---- leaving places that go away

  function leaveVoiceIn(guildId, channelId = 0) {
    const voice = state.activeVoiceChannel;
    if (!voice || !Number(voice.id)) return;
    const inGuild = guildChannels(findGuild(state.social, guildId)).some((c) => Number(c.id) === Number(voice.id));
    if ((channelId && Number(voice.id) === Number(channelId)) || (!channelId && (inGuild || Number(voice.guildId) === Number(guildId)))) {
      op('leaveVoice')();
    }
  }

  function closeConversationIn(guildId, channelId = 0) {
    const chat = state.activeChat || {};
    if (chat.kind !== 'guild-text') return;
    if ((channelId && Number(chat.id) === Number(channelId)) || (!channelId && Number(chat.guildId) === Number(guildId))) {
      op('closeChatContext')();
    }
  }

  function deleteChannel(channelId) {
    const guild = activeGuild();
    const channel = guildChannels(guild).find((c) => Number(c.id) === Number(channelId));
    if (!channel || !isGuildManager(guild)) return Promise.resolve();
    const mark = channel.kind === 'voice' ? '🔊' : '#';
    if (!confirmAction(`Удалить канал ${mark} ${channel.name || ''}?`)) return Promise.resolve();
    return runOnce(`channel:${channel.id}`, async () => {
      await apiRequest(`/api/channels/${Number(channel.id)}`, { method: 'DELETE' });
      closeConversationIn(guild.id, channel.id);
      leaveVoiceIn(guild.id, channel.id);
      await refreshSocial(true);
      toast('Канал удалён');
    }, 'Не удалось удалить канал');
  }

  function handleGuildExit(guildId = state.activeGuildId) {
    const guild = findGuild(state.social, guildId);
    if (!guild || isGuildOwner(guild)) return Promise.resolve();
    if (!confirmAction(`Покинуть сервер «${guild.name || ''}»?`)) return Promise.resolve();
    return runOnce(`guild:${guild.id}`, async () => {
      await apiRequest(`/api/guilds/${Number(guild.id)}/leave`, { method: 'DELETE' });
      leaveVoiceIn(guild.id);
      closeConversationIn(guild.id);
      state.activeGuildId = 0;
      await refreshSocial(true);
      toast('Ты покинул сервер');
    }, 'Операция не выполнена');
  }

  function deleteGuildFromSettings(guildId = state.activeGuildId) {
    const guild = findGuild(state.social, guildId);
    if (!guild || !isGuildOwner(guild)) return Promise.resolve();
    if (!confirmAction(`Удалить сервер «${guild.name || ''}» со всеми каналами и сообщениями? Это действие нельзя отменить.`)) {
      return Promise.resolve();
    }
    return runOnce(`guild:${guild.id}`, async () => {
      await apiRequest(`/api/guilds/${Number(guild.id)}`, { method: 'DELETE' });
      op('closeServerSettings')();
      leaveVoiceIn(guild.id);
      closeConversationIn(guild.id);
      state.activeGuildId = 0;
      await refreshSocial(true);
      toast('Сервер удалён');
    }, 'Не удалось удалить сервер');
  }

  // ---- clicks

  function selectGuild(guildId) {
    const guild = findGuild(state.social, guildId);
    if (!guild) return;
    state.activeGuildId = Number(guild.id);
    const firstText = guildChannels(guild).find((c) => c.kind === 'text');
    if (firstText) {
      op('openGuildTextChannel')(Number(firstText.id));
    } else {
      op('clearActiveChat')();
      op('setContentView')('voice');
    }
    op('renderSocial')();
  }

  function handleGuildClick(event) {
    const target = event?.target;
    const create = target?.closest?.('[data-create-guild]');
    if (create) {
      if (!create.disabled) openCreateGuildModal();
      return;
    }
    if (invites.handleReceivedInviteClick(event)) return;
    const row = target?.closest?.('[data-guild-id]');
    if (row) selectGuild(row.getAttribute('data-guild-id'));
  }

  function handleChannelClick(event) {
    const target = event?.target;
    const del = target?.closest?.('[data-channel-delete]');
    if (del) {
      deleteChannel(del.getAttribute('data-channel-delete'));
      return;
    }
    const row = target?.closest?.('[data-channel-id]');
    if (!row) return;
    const id = Number(row.getAttribute('data-channel-id'));
    if (row.getAttribute('data-channel-kind') === 'voice') op('previewVoiceChannel')(id);
    else op('openGuildTextChannel')(id);
  }

  // Enter goes through the same busy check as the confirm button, so two Enters send once.
  function onEnter(input, action) {
    input?.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter' || event.isComposing) return;
      event.preventDefault();
      action();
    });
  }

  function wire() {
    ui.guildsList?.addEventListener('click', handleGuildClick);
    ui.guildInvitesList?.addEventListener('click', handleGuildClick);
    ui.createGuildBtn?.addEventListener('click', () => { if (!ui.createGuildBtn.disabled) openCreateGuildModal(); });
    ui.cancelCreateGuildBtn?.addEventListener('click', closeCreateGuildModal);
    ui.confirmCreateGuildBtn?.addEventListener('click', submitCreateGuild);
    onEnter(ui.guildNameInput, submitCreateGuild);
    ui.guildTextChannels?.addEventListener('click', handleChannelClick);
    ui.guildVoiceChannels?.addEventListener('click', handleChannelClick);
    ui.addTextChannelBtn?.addEventListener('click', () => openCreateChannelModal('text'));
    ui.addVoiceChannelBtn?.addEventListener('click', () => openCreateChannelModal('voice'));
    ui.channelKindPicker?.addEventListener('click', (event) => {
      const button = event.target?.closest?.('[data-channel-kind-choice]');
      if (button && !button.disabled) setPendingChannelKind(button.getAttribute('data-channel-kind-choice'));
    });
    ui.cancelCreateChannelBtn?.addEventListener('click', closeCreateChannelModal);
    ui.confirmCreateChannelBtn?.addEventListener('click', submitCreateChannel);
    onEnter(ui.channelNameInput, () => {
      if (normalizeChannelKind(state.pendingChannelKind) === 'voice') ui.channelPasswordInput?.focus();
      else submitCreateChannel();
    });
    onEnter(ui.channelPasswordInput, submitCreateChannel);
    ui.guildExitBtn?.addEventListener('click', () => handleGuildExit());
    ui.deleteGuildSettingsBtn?.addEventListener('click', () => deleteGuildFromSettings());
    ui.editGuildBtn?.addEventListener('click', () => op('openServerSettings')(state.activeGuildId));
    ui.guildMembersList?.addEventListener('click', (event) => {
      const id = Number(event.target?.closest?.('[data-user-profile]')?.getAttribute('data-user-profile'));
      if (id) op('openProfile')(id);
    });
  }

  if (bindings.wire !== false) wire();

  return {
    activeGuild,
    isGuildManager: (guild = activeGuild()) => isGuildManager(guild),
    channelQuotaInfo,
    renderGuildRail,
    renderGuildChannels,
    renderGuildInvites: invites.renderGuildInvites,
    setPendingChannelKind,
    openCreateGuildModal,
    closeCreateGuildModal,
    submitCreateGuild,
    openCreateChannelModal,
    closeCreateChannelModal,
    submitCreateChannel,
    deleteChannel,
    handleGuildClick,
    handleChannelClick,
    handleGuildExit,
    deleteGuildFromSettings,
    ...invites.operations,
  };
}
