// Guilds and channels: the rail and sidebar (drawn by community/render.js), creating guilds and
// channels, deleting channels, leaving and deleting guilds. The server decides every right and limit; this module only
// repeats them so the user is told early, and reloads the snapshot after every change.

import { paintAvatar } from './utils/avatar-paint.js';
import { isGuildManager, isGuildOwner } from './core/social-model.js';
import {
  channelQuotaInfo, channelQuotaToast, checkChannelInput, checkGuildName, findGuild, guildChannels,
  guildCreateLimit, normalizeChannelKind,
} from './community/model.js';
import { createCommunityView } from './community/render.js';
import { initGuildInvites } from './community/invites.js';
import { createOncePerKey } from './utils/once-per-key.js';

const FOCUS_DELAY_MS = 30;

function noop() {}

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

  const view = createCommunityView({
    state, ui, renderAvatar, canOpenSettings: () => typeof bindings.openServerSettings === 'function',
  });
  const { renderGuildRail, renderGuildChannels } = view;

  const invites = initGuildInvites({
    state, ui, document: doc, apiRequest, toast, confirm: confirmAction, activeGuild, refreshSocial,
    copyToClipboard: bindings.copyToClipboard, publicAddress: bindings.publicAddress,
    resolveServerPath: bindings.serverAssetUrl,
  });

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
      const id = Number(reply?.guild?.id) || 0;
      if (id) state.activeGuildId = id;
      await refreshSocial(true);
      // Focus goes to the new guild before the dialog closes: handing it back to the create button would
      // let a quick second Enter open the dialog again.
      ui.guildsList?.querySelector?.(`[data-guild-id="${id}"]`)?.focus?.();
      closeCreateGuildModal();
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
