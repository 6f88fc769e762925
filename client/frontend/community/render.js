// Drawing the guild rail and the channel sidebar of the active guild. Names and nicknames go into
// markup escaped; icons and avatars are painted through the style object, never as markup.

import { escapeHtml } from '../utils/strings.js';
import { uiIcon } from '../icons.js';
import { isGuildManager, isGuildOwner, memberRole, friendCodeOf, activityTextFor } from '../core/social-model.js';
import {
  channelQuotaInfo, channelUnread, findGuild, guildChannels, guildCreateControl, guildMembers, guildSubtitle,
  guildUnread, unreadBadgeText,
} from './model.js';
import { requireBindings } from '../utils/bindings.js';

const ROLE_BADGES = { owner: 'владелец', admin: 'админ', member: 'участник' };
const ROLE_MARKS = { owner: ' 👑', admin: ' 🛡', member: '' };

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

// What `createCommunityView` needs, by kind.
const NEEDS = Object.freeze({ state: 'object', ui: 'object', renderAvatar: 'function', canOpenSettings: 'function' });

// ---- guild rail

function renderGuildRail({ state, ui, renderAvatar }) {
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

function isChannelViewed(state, channel) {
  const id = Number(channel.id);
  if (channel.kind === 'text') {
    return state.contentView === 'text' && state.activeChat?.kind === 'guild-text' && Number(state.activeChat.id) === id;
  }
  const connected = Number(state.activeVoiceChannel?.id) === id;
  return (state.contentView === 'voice' && connected)
    || (state.contentView === 'voice-preview' && Number(state.previewVoiceChannelId) === id);
}

function channelRowHtml(state, channel, manager) {
  const id = Number(channel.id) || 0;
  const kind = channel.kind;
  const viewed = isChannelViewed(state, channel);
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

function renderChannelList(state, container, channels, manager, emptyText) {
  if (!container) return;
  container.innerHTML = channels.length
    ? channels.map((c) => channelRowHtml(state, c, manager)).join('')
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

function renderGuildMembers({ ui, renderAvatar }, guild) {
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

/** The sidebar's head: the guild's name and icon, and the controls its role allows. */
function renderGuildControls({ ui, renderAvatar, canOpenSettings }, guild) {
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
  if (ui.editGuildBtn) ui.editGuildBtn.hidden = !(manager && canOpenSettings());
  // Until the settings window carries its danger tab, the owner deletes the guild from the sidebar.
  if (ui.deleteGuildSettingsBtn) ui.deleteGuildSettingsBtn.hidden = !owner || canOpenSettings();
}

function renderGuildChannels(view) {
  const { state, ui } = view;
  const guild = findGuild(state.social, state.activeGuildId);
  if (ui.activeGuildChannels && !guild) ui.activeGuildChannels.hidden = true;
  if (!guild) return;
  renderGuildControls(view, guild);
  const manager = isGuildManager(guild);
  const channels = guildChannels(guild);
  renderChannelList(state, ui.guildTextChannels, channels.filter((c) => c.kind === 'text'), manager, 'Нет текстовых каналов');
  renderChannelList(state, ui.guildVoiceChannels, channels.filter((c) => c.kind === 'voice'), manager, 'Нет голосовых каналов');
  renderGuildMembers(view, guild);
}

/**
 * The rail and sidebar renderers; `canOpenSettings()` says whether a settings window is there.
 * Throws a TypeError naming every missing binding (see `NEEDS`).
 */
export function createCommunityView(bindings) {
  requireBindings('community view', bindings, NEEDS);
  const { state, ui, renderAvatar, canOpenSettings } = bindings;
  const view = { state, ui, renderAvatar, canOpenSettings };
  return { renderGuildRail: () => renderGuildRail(view), renderGuildChannels: () => renderGuildChannels(view) };
}
