// Guilds and channels: the rail and sidebar (drawn by community/render.js), creating guilds and
// channels, deleting channels, leaving and deleting guilds. The server decides every right and limit; this module only
// repeats them so the user is told early, and reloads the snapshot after every change.

import { isGuildManager, isGuildOwner } from './core/social-model.js';
import {
  channelQuotaInfo, channelQuotaToast, checkChannelInput, checkGuildName, findGuild, guildChannels,
  guildCreateLimit, normalizeChannelKind,
} from './community/model.js';
import { createCommunityView } from './community/render.js';
import { initGuildInvites } from './community/invites.js';
import { createOncePerKey } from './utils/once-per-key.js';
import { requireBindings } from './utils/bindings.js';

const FOCUS_DELAY_MS = 30;

// What `initCommunityUI` needs, by kind. Optional: `document`, `confirm` (the window's otherwise),
// `copyToClipboard` (the page's clipboard otherwise), `openServerSettings` (the guild settings
// window; without it the owner deletes a guild from the sidebar) and `wire`.
const NEEDS = Object.freeze({
  state: 'object',
  ui: 'object',
  apiRequest: 'function',
  toast: 'function',
  serverAssetUrl: 'function',
  refreshSocial: 'function',
  renderSocial: 'function',
  renderAvatar: 'function',
  setContentView: 'function',
  openGuildTextChannel: 'function',
  closeChatContext: 'function',
  clearActiveChat: 'function',
  previewVoiceChannel: 'function',
  leaveVoice: 'function',
  openProfile: 'function',
  closeServerSettings: 'function',
  publicAddress: 'string',
});

function refreshSocial(ctx) {
  return Promise.resolve(ctx.ops.refreshSocial(true));
}

function activeGuild(state) {
  return findGuild(state.social, state.activeGuildId);
}

// ---- create a guild

function openCreateGuildModal({ state, ui, ops }) {
  if (state.social?.canCreateGuild === false) {
    ops.toast(`Можно владеть максимум ${guildCreateLimit(state.social)} серверами`);
    return;
  }
  if (!ui.createGuildModal) return;
  if (ui.guildNameInput) ui.guildNameInput.value = '';
  ui.createGuildModal.hidden = false;
  setTimeout(() => ui.guildNameInput?.focus(), FOCUS_DELAY_MS);
}

function closeCreateGuildModal(ui) {
  if (ui.createGuildModal) ui.createGuildModal.hidden = true;
}

async function submitCreateGuild(ctx) {
  const { state, ui, ops } = ctx;
  if (ctx.guildBusy) return;
  const checked = checkGuildName(ui.guildNameInput?.value);
  if (checked.error) {
    ops.toast(checked.error);
    return;
  }
  ctx.guildBusy = true;
  if (ui.confirmCreateGuildBtn) ui.confirmCreateGuildBtn.disabled = true;
  try {
    const reply = await ops.apiRequest('/api/guilds', { method: 'POST', body: { name: checked.name } });
    const id = Number(reply?.guild?.id) || 0;
    if (id) state.activeGuildId = id;
    await refreshSocial(ctx);
    // Focus goes to the new guild before the dialog closes: handing it back to the create button would
    // let a quick second Enter open the dialog again.
    ui.guildsList?.querySelector?.(`[data-guild-id="${id}"]`)?.focus?.();
    closeCreateGuildModal(ui);
    ops.toast('Сервер создан');
  } catch (error) {
    ops.toast(error?.message || 'Не удалось создать сервер');
  } finally {
    ctx.guildBusy = false;
    if (ui.confirmCreateGuildBtn) ui.confirmCreateGuildBtn.disabled = false;
  }
}

// ---- create a channel

function kindButtons(ui) {
  return ui.channelKindPicker ? Array.from(ui.channelKindPicker.querySelectorAll('[data-channel-kind-choice]')) : [];
}

function setPendingChannelKind({ state, ui }, kind) {
  const normalized = normalizeChannelKind(kind);
  state.pendingChannelKind = normalized;
  if (ui.createChannelKindLabel) ui.createChannelKindLabel.textContent = normalized === 'voice' ? 'голосовой' : 'текстовый';
  if (ui.channelPasswordFields) ui.channelPasswordFields.hidden = normalized !== 'voice';
  const guild = activeGuild(state);
  for (const button of kindButtons(ui)) {
    const quota = channelQuotaInfo(guild, button.getAttribute('data-channel-kind-choice'));
    button.disabled = quota.reached;
    button.title = quota.reached ? `Лимит: ${quota.limit}` : `${quota.count}/${quota.limit}`;
    button.classList.toggle('active', quota.kind === normalized);
    button.setAttribute('aria-pressed', String(quota.kind === normalized));
  }
}

function openCreateChannelModal(ctx, kind = 'text') {
  const { state, ui } = ctx;
  const guild = activeGuild(state);
  if (!isGuildManager(guild) || !ui.createChannelModal) return;
  const quota = channelQuotaInfo(guild, kind);
  if (quota.reached) {
    ctx.ops.toast(channelQuotaToast(quota));
    return;
  }
  setPendingChannelKind(ctx, quota.kind);
  if (ui.channelNameInput) ui.channelNameInput.value = '';
  if (ui.channelPasswordInput) ui.channelPasswordInput.value = '';
  ui.createChannelModal.hidden = false;
  setTimeout(() => ui.channelNameInput?.focus(), FOCUS_DELAY_MS);
}

function closeCreateChannelModal(ui) {
  if (ui.createChannelModal) ui.createChannelModal.hidden = true;
}

/** The new channel's name, kind and password, or null after telling the user why not. */
function checkedNewChannel({ state, ui, ops }, guild) {
  const kind = normalizeChannelKind(state.pendingChannelKind);
  const quota = channelQuotaInfo(guild, kind);
  if (quota.reached) {
    ops.toast(channelQuotaToast(quota));
    return null;
  }
  const checked = checkChannelInput(ui.channelNameInput?.value, ui.channelPasswordInput?.value, kind);
  if (checked.error) {
    ops.toast(checked.error);
    return null;
  }
  return { name: checked.name, kind, password: checked.password };
}

async function submitCreateChannel(ctx) {
  const { state, ui, ops } = ctx;
  if (ctx.channelBusy) return;
  const guild = activeGuild(state);
  if (!isGuildManager(guild)) return;
  const channel = checkedNewChannel(ctx, guild);
  if (!channel) return;
  ctx.channelBusy = true;
  if (ui.confirmCreateChannelBtn) ui.confirmCreateChannelBtn.disabled = true;
  try {
    await ops.apiRequest(`/api/guilds/${Number(guild.id)}/channels`, { method: 'POST', body: channel });
    closeCreateChannelModal(ui);
    await refreshSocial(ctx);
    ops.toast(channel.password ? 'Защищённый голосовой канал создан' : 'Канал создан');
  } catch (error) {
    ops.toast(error?.message || 'Не удалось создать канал');
  } finally {
    ctx.channelBusy = false;
    if (ui.confirmCreateChannelBtn) ui.confirmCreateChannelBtn.disabled = false;
  }
}

// ---- leaving places that go away

function leaveVoiceIn({ state, ops }, guildId, channelId = 0) {
  const voice = state.activeVoiceChannel;
  if (!voice || !Number(voice.id)) return;
  const inGuild = guildChannels(findGuild(state.social, guildId)).some((c) => Number(c.id) === Number(voice.id));
  if ((channelId && Number(voice.id) === Number(channelId)) || (!channelId && (inGuild || Number(voice.guildId) === Number(guildId)))) {
    ops.leaveVoice();
  }
}

function closeConversationIn({ state, ops }, guildId, channelId = 0) {
  const chat = state.activeChat || {};
  if (chat.kind !== 'guild-text') return;
  if ((channelId && Number(chat.id) === Number(channelId)) || (!channelId && Number(chat.guildId) === Number(guildId))) {
    ops.closeChatContext();
  }
}

function deleteChannel(ctx, channelId) {
  const guild = activeGuild(ctx.state);
  const channel = guildChannels(guild).find((c) => Number(c.id) === Number(channelId));
  if (!channel || !isGuildManager(guild)) return Promise.resolve();
  const mark = channel.kind === 'voice' ? '🔊' : '#';
  if (!ctx.confirmAction(`Удалить канал ${mark} ${channel.name || ''}?`)) return Promise.resolve();
  return ctx.runOnce(`channel:${channel.id}`, async () => {
    await ctx.ops.apiRequest(`/api/channels/${Number(channel.id)}`, { method: 'DELETE' });
    closeConversationIn(ctx, guild.id, channel.id);
    leaveVoiceIn(ctx, guild.id, channel.id);
    await refreshSocial(ctx);
    ctx.ops.toast('Канал удалён');
  }, 'Не удалось удалить канал');
}

/** After the user left or deleted a guild: nothing of it stays open. */
async function forgetGuild(ctx, guild, doneText) {
  leaveVoiceIn(ctx, guild.id);
  closeConversationIn(ctx, guild.id);
  ctx.state.activeGuildId = 0;
  await refreshSocial(ctx);
  ctx.ops.toast(doneText);
}

function handleGuildExit(ctx, guildId = ctx.state.activeGuildId) {
  const guild = findGuild(ctx.state.social, guildId);
  if (!guild || isGuildOwner(guild)) return Promise.resolve();
  if (!ctx.confirmAction(`Покинуть сервер «${guild.name || ''}»?`)) return Promise.resolve();
  return ctx.runOnce(`guild:${guild.id}`, async () => {
    await ctx.ops.apiRequest(`/api/guilds/${Number(guild.id)}/leave`, { method: 'DELETE' });
    await forgetGuild(ctx, guild, 'Ты покинул сервер');
  }, 'Операция не выполнена');
}

function deleteGuildFromSettings(ctx, guildId = ctx.state.activeGuildId) {
  const guild = findGuild(ctx.state.social, guildId);
  if (!guild || !isGuildOwner(guild)) return Promise.resolve();
  if (!ctx.confirmAction(`Удалить сервер «${guild.name || ''}» со всеми каналами и сообщениями? Это действие нельзя отменить.`)) {
    return Promise.resolve();
  }
  return ctx.runOnce(`guild:${guild.id}`, async () => {
    await ctx.ops.apiRequest(`/api/guilds/${Number(guild.id)}`, { method: 'DELETE' });
    ctx.ops.closeServerSettings();
    await forgetGuild(ctx, guild, 'Сервер удалён');
  }, 'Не удалось удалить сервер');
}

// ---- clicks

function selectGuild({ state, ops }, guildId) {
  const guild = findGuild(state.social, guildId);
  if (!guild) return;
  state.activeGuildId = Number(guild.id);
  const firstText = guildChannels(guild).find((c) => c.kind === 'text');
  if (firstText) {
    ops.openGuildTextChannel(Number(firstText.id));
  } else {
    ops.clearActiveChat();
    ops.setContentView('voice');
  }
  ops.renderSocial();
}

function handleGuildClick(ctx, event) {
  const target = event?.target;
  const create = target?.closest?.('[data-create-guild]');
  if (create) {
    if (!create.disabled) openCreateGuildModal(ctx);
    return;
  }
  if (ctx.invites.handleReceivedInviteClick(event)) return;
  const row = target?.closest?.('[data-guild-id]');
  if (row) selectGuild(ctx, row.getAttribute('data-guild-id'));
}

function handleChannelClick(ctx, event) {
  const target = event?.target;
  const del = target?.closest?.('[data-channel-delete]');
  if (del) {
    deleteChannel(ctx, del.getAttribute('data-channel-delete'));
    return;
  }
  const row = target?.closest?.('[data-channel-id]');
  if (!row) return;
  const id = Number(row.getAttribute('data-channel-id'));
  if (row.getAttribute('data-channel-kind') === 'voice') ctx.ops.previewVoiceChannel(id);
  else ctx.ops.openGuildTextChannel(id);
}

// Enter goes through the same busy check as the confirm button, so two Enters send once.
function onEnter(input, action) {
  input?.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' || event.isComposing) return;
    event.preventDefault();
    action();
  });
}

function wireCreateDialogs(ctx) {
  const { state, ui } = ctx;
  ui.createGuildBtn?.addEventListener('click', () => { if (!ui.createGuildBtn.disabled) openCreateGuildModal(ctx); });
  ui.cancelCreateGuildBtn?.addEventListener('click', () => closeCreateGuildModal(ui));
  ui.confirmCreateGuildBtn?.addEventListener('click', () => submitCreateGuild(ctx));
  onEnter(ui.guildNameInput, () => submitCreateGuild(ctx));
  ui.addTextChannelBtn?.addEventListener('click', () => openCreateChannelModal(ctx, 'text'));
  ui.addVoiceChannelBtn?.addEventListener('click', () => openCreateChannelModal(ctx, 'voice'));
  ui.channelKindPicker?.addEventListener('click', (event) => {
    const button = event.target?.closest?.('[data-channel-kind-choice]');
    if (button && !button.disabled) setPendingChannelKind(ctx, button.getAttribute('data-channel-kind-choice'));
  });
  ui.cancelCreateChannelBtn?.addEventListener('click', () => closeCreateChannelModal(ui));
  ui.confirmCreateChannelBtn?.addEventListener('click', () => submitCreateChannel(ctx));
  onEnter(ui.channelNameInput, () => {
    if (normalizeChannelKind(state.pendingChannelKind) === 'voice') ui.channelPasswordInput?.focus();
    else submitCreateChannel(ctx);
  });
  onEnter(ui.channelPasswordInput, () => submitCreateChannel(ctx));
}

function wire(ctx) {
  const { state, ui, ops } = ctx;
  const guildClick = (event) => handleGuildClick(ctx, event);
  const channelClick = (event) => handleChannelClick(ctx, event);
  ui.guildsList?.addEventListener('click', guildClick);
  ui.guildInvitesList?.addEventListener('click', guildClick);
  ui.guildTextChannels?.addEventListener('click', channelClick);
  ui.guildVoiceChannels?.addEventListener('click', channelClick);
  wireCreateDialogs(ctx);
  ui.guildExitBtn?.addEventListener('click', () => handleGuildExit(ctx));
  ui.deleteGuildSettingsBtn?.addEventListener('click', () => deleteGuildFromSettings(ctx));
  if (ctx.openServerSettings) ui.editGuildBtn?.addEventListener('click', () => ctx.openServerSettings(state.activeGuildId));
  ui.guildMembersList?.addEventListener('click', (event) => {
    const id = Number(event.target?.closest?.('[data-user-profile]')?.getAttribute('data-user-profile'));
    if (id) ops.openProfile(id);
  });
}

function checkBindings(bindings) {
  requireBindings('community', bindings, NEEDS);
  for (const name of ['confirm', 'copyToClipboard', 'openServerSettings']) {
    if (bindings[name] != null && typeof bindings[name] !== 'function') throw new TypeError(`Murmelo community: ${name} must be a function`);
  }
}

/** The view and the invitations of one community module, sharing its context. */
function createParts(ctx, bindings) {
  const { state, ui } = ctx;
  ctx.view = createCommunityView({
    state, ui, renderAvatar: bindings.renderAvatar, canOpenSettings: () => Boolean(ctx.openServerSettings),
  });
  ctx.invites = initGuildInvites({
    state, ui, document: bindings.document || globalThis.document,
    apiRequest: bindings.apiRequest, toast: bindings.toast, confirm: ctx.confirmAction,
    activeGuild: () => activeGuild(state), refreshSocial: () => refreshSocial(ctx),
    copyToClipboard: bindings.copyToClipboard, publicAddress: bindings.publicAddress,
    resolveServerPath: bindings.serverAssetUrl,
  });
}

/**
 * Starts the guilds module. Throws a TypeError naming every missing binding (see `NEEDS`).
 */
export function initCommunityUI(bindings) {
  checkBindings(bindings);
  const { state, ui } = bindings;
  const ctx = {
    state, ui, ops: bindings,
    confirmAction: bindings.confirm || ((text) => globalThis.confirm?.(text) ?? false),
    openServerSettings: bindings.openServerSettings || null,
    guildBusy: false,
    channelBusy: false,
    runOnce: createOncePerKey(bindings.toast),
    view: null,
    invites: null,
  };
  createParts(ctx, bindings);
  if (bindings.wire !== false) wire(ctx);

  const { view, invites } = ctx;
  return {
    activeGuild: () => activeGuild(state),
    isGuildManager: (guild = activeGuild(state)) => isGuildManager(guild),
    channelQuotaInfo,
    renderGuildRail: view.renderGuildRail,
    renderGuildChannels: view.renderGuildChannels,
    renderGuildInvites: invites.renderGuildInvites,
    setPendingChannelKind: (kind) => setPendingChannelKind(ctx, kind),
    openCreateGuildModal: () => openCreateGuildModal(ctx),
    closeCreateGuildModal: () => closeCreateGuildModal(ui),
    submitCreateGuild: () => submitCreateGuild(ctx),
    openCreateChannelModal: (kind) => openCreateChannelModal(ctx, kind),
    closeCreateChannelModal: () => closeCreateChannelModal(ui),
    submitCreateChannel: () => submitCreateChannel(ctx),
    deleteChannel: (channelId) => deleteChannel(ctx, channelId),
    handleGuildClick: (event) => handleGuildClick(ctx, event),
    handleChannelClick: (event) => handleChannelClick(ctx, event),
    handleGuildExit: (guildId) => handleGuildExit(ctx, guildId),
    deleteGuildFromSettings: (guildId) => deleteGuildFromSettings(ctx, guildId),
    ...invites.operations,
  };
}
