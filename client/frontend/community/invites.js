// Invitations: the invite dialog (a friend personally, or links anyone can open), the guild's link
// list with copy and revoke, the clipboard routine, and the invitations received on the friends page.

import { escapeHtml } from '../utils/strings.js';
import { createOncePerKey } from '../utils/once-per-key.js';
import { isGuildManager, friendCodeOf } from '../core/social-model.js';
import { inviteCandidates, inviteLinkState } from './model.js';

function noop() {}

/** Copies text; true when it was copied. Falls back to the page's copy command. */
export async function copyText(text, { doc = globalThis.document, clipboard = globalThis.navigator?.clipboard } = {}) {
  const value = String(text ?? '');
  if (!value) return false;
  try {
    if (!clipboard?.writeText) throw new Error('no clipboard');
    await clipboard.writeText(value);
    return true;
  } catch {
    try {
      const area = doc.createElement('textarea');
      area.value = value;
      area.setAttribute('readonly', '');
      area.style.position = 'fixed';
      area.style.opacity = '0';
      area.style.top = '0';
      area.style.left = '0';
      doc.body.appendChild(area);
      area.select();
      const copied = Boolean(doc.execCommand?.('copy'));
      area.remove();
      return copied;
    } catch {
      return false;
    }
  }
}

export function initGuildInvites(bindings) {
  const { state, ui, activeGuild } = bindings;
  const doc = bindings.document || globalThis.document;
  const apiRequest = bindings.apiRequest;
  const toast = bindings.toast || noop;
  const confirmAction = bindings.confirm;
  const refreshSocial = bindings.refreshSocial || (() => Promise.resolve());
  const copy = bindings.copyToClipboard || ((text) => copyText(text, { doc }));
  // A server without a configured public address answers a bare path; it is on the server's origin.
  const linkUrl = (url) => (typeof url === 'string' && url ? (bindings.resolveServerPath || ((u) => u))(url) : '');

  // The guild whose dialog is open (0 when closed); a late link list of another opening is dropped.
  let dialogGuildId = 0;
  let linksGeneration = 0;
  let inviteBusy = false;
  let linkBusy = false;
  const answerOnce = createOncePerKey(toast);

  function dialogGuild() {
    const guild = activeGuild();
    return guild && Number(guild.id) === dialogGuildId ? guild : null;
  }

  function renderGuildInviteLinks() {
    const list = ui.guildInviteLinksList;
    if (!list) return;
    const links = Array.isArray(state.guildInviteLinks) ? state.guildInviteLinks : [];
    if (!links.length) {
      list.innerHTML = '<div class="empty-note">Активных ссылок пока нет.</div>';
      return;
    }
    const now = Date.now();
    list.innerHTML = links.map((link) => {
      const status = inviteLinkState(link, now);
      return `<div class="invite-link-item${status.active ? '' : ' inactive'}" data-invite-code="${escapeHtml(link.code)}">`
        + `<span class="invite-link-url">${escapeHtml(linkUrl(link.url))}</span>`
        + `<span class="invite-link-status">${escapeHtml(status.text)}</span>`
        + `<button type="button" class="invite-link-copy" data-invite-action="copy" title="Копировать" aria-label="Копировать">⧉</button>`
        + (status.active ? '<button type="button" class="invite-link-revoke" data-invite-action="revoke" title="Отозвать" aria-label="Отозвать">×</button>' : '')
        + '</div>';
    }).join('');
  }

  async function loadGuildInviteLinks(quiet = true) {
    const guild = dialogGuild();
    if (!guild || !isGuildManager(guild)) return;
    const generation = ++linksGeneration;
    try {
      const reply = await apiRequest(`/api/guilds/${Number(guild.id)}/invite-links`);
      if (generation !== linksGeneration || !dialogGuildId) return;
      state.guildInviteLinks = Array.isArray(reply?.links) ? reply.links.filter((l) => l && typeof l === 'object') : [];
    } catch (error) {
      if (generation !== linksGeneration || !dialogGuildId) return;
      state.guildInviteLinks = [];
      if (!quiet) toast(error?.message || 'Не удалось загрузить ссылки');
    }
    renderGuildInviteLinks();
  }

  function setLinkField(url) {
    if (ui.guildInviteLinkValue) ui.guildInviteLinkValue.value = url || '';
    if (ui.copyGuildInviteLinkBtn) ui.copyGuildInviteLinkBtn.disabled = !url;
  }

  function fillFriendPicker(guild) {
    const select = ui.guildFriendSelect;
    const candidates = inviteCandidates(state.social?.friends, guild);
    if (select) {
      select.innerHTML = candidates.length
        ? candidates.map((f) => `<option value="${Number(f.id)}">${escapeHtml(`${f.nickname || 'Друг'} · #${friendCodeOf(f) || '------'}`)}</option>`).join('')
        : '<option value="">Нет доступных друзей</option>';
      select.disabled = !candidates.length;
    }
    if (ui.confirmGuildInviteBtn) ui.confirmGuildInviteBtn.disabled = !candidates.length;
    if (ui.guildFriendInviteHint) {
      ui.guildFriendInviteHint.textContent = candidates.length
        ? 'Друг получит приглашение внутри Murmelo.'
        : 'Нет друзей для внутреннего приглашения. Используй ссылку ниже.';
    }
  }

  function openGuildInviteModal() {
    const guild = activeGuild();
    if (!isGuildManager(guild) || !ui.inviteGuildModal) return;
    dialogGuildId = Number(guild.id);
    const note = doc.getElementById('guildInviteLinkNote');
    if (note && bindings.publicAddress) note.textContent = `Ссылка ведёт на ${bindings.publicAddress}.`;
    fillFriendPicker(guild);
    setLinkField('');
    state.guildInviteLinks = [];
    renderGuildInviteLinks();
    ui.inviteGuildModal.hidden = false;
    loadGuildInviteLinks(true);
  }

  function closeGuildInviteModal() {
    if (ui.inviteGuildModal) ui.inviteGuildModal.hidden = true;
    dialogGuildId = 0;
    linksGeneration += 1;
    state.guildInviteLinks = [];
  }

  async function submitGuildInvite() {
    const guild = dialogGuild();
    const friendId = Number(ui.guildFriendSelect?.value);
    if (!guild || !friendId || inviteBusy) return;
    inviteBusy = true;
    if (ui.confirmGuildInviteBtn) ui.confirmGuildInviteBtn.disabled = true;
    try {
      await apiRequest(`/api/guilds/${Number(guild.id)}/invite`, { method: 'POST', body: { friendId } });
      toast('Приглашение отправлено');
    } catch (error) {
      toast(error?.message || 'Не удалось отправить приглашение');
    } finally {
      inviteBusy = false;
      if (ui.confirmGuildInviteBtn) ui.confirmGuildInviteBtn.disabled = !Number(ui.guildFriendSelect?.value);
    }
  }

  async function generateGuildInviteLink() {
    const guild = dialogGuild();
    if (!isGuildManager(guild) || linkBusy) return;
    linkBusy = true;
    if (ui.generateGuildInviteLinkBtn) ui.generateGuildInviteLinkBtn.disabled = true;
    try {
      const reply = await apiRequest(`/api/guilds/${Number(guild.id)}/invite-links`, {
        method: 'POST', body: { expiresHours: 0, maxUses: 0 },
      });
      if (dialogGuild()) setLinkField(linkUrl(reply?.invite?.url));
      await loadGuildInviteLinks(true);
      toast('Ссылка создана');
    } catch (error) {
      toast(error?.message || 'Не удалось создать ссылку');
    } finally {
      linkBusy = false;
      if (ui.generateGuildInviteLinkBtn) ui.generateGuildInviteLinkBtn.disabled = false;
    }
  }

  async function copyLink(url) {
    toast(await copy(url) ? 'Ссылка скопирована' : 'Не удалось скопировать ссылку');
  }

  function copyCurrentGuildInviteLink() {
    return copyLink(ui.guildInviteLinkValue?.value || '');
  }

  async function revokeLink(code) {
    const guild = dialogGuild();
    if (!isGuildManager(guild) || !code) return;
    if (!confirmAction('Отозвать эту ссылку-приглашение?')) return;
    try {
      await apiRequest(`/api/guilds/${Number(guild.id)}/invite-links/${encodeURIComponent(code)}`, { method: 'DELETE' });
      await loadGuildInviteLinks(true);
      toast('Ссылка отозвана');
    } catch (error) {
      toast(error?.message || 'Не удалось отозвать ссылку');
    }
  }

  function handleGuildInviteLinksClick(event) {
    const button = event?.target?.closest?.('[data-invite-action]');
    const row = button?.closest('[data-invite-code]');
    if (!row) return;
    const code = row.getAttribute('data-invite-code');
    const link = (state.guildInviteLinks || []).find((l) => String(l.code) === code);
    if (button.getAttribute('data-invite-action') === 'copy') copyLink(linkUrl(link?.url));
    else revokeLink(code);
  }

  // ---- received invitations (friends page)

  function renderGuildInvites() {
    const list = ui.guildInvitesList;
    if (!list) return;
    const invites = Array.isArray(state.social?.guildInvites) ? state.social.guildInvites : [];
    list.innerHTML = invites.map((invite) => (
      `<div class="friend-request-row guild-invite-row" data-guild-invite-id="${Number(invite.inviteId) || 0}">`
      + '<span class="friend-request-main">'
      + `<span class="guild-invite-name">${escapeHtml(invite.name || 'Сервер')}</span>`
      + `<span class="guild-invite-from">от ${escapeHtml(invite.inviterNickname || 'друга')}</span>`
      + '</span>'
      + '<span class="friend-request-actions">'
      + '<button type="button" class="friend-accept" data-guild-invite-action="accept" title="Принять" aria-label="Принять">✓</button>'
      + '<button type="button" class="friend-reject" data-guild-invite-action="reject" title="Отклонить" aria-label="Отклонить">×</button>'
      + '</span></div>'
    )).join('');
  }

  function respondToInvite(inviteId, accept) {
    return answerOnce(inviteId, async () => {
      await apiRequest(`/api/guild-invites/${inviteId}/respond`, { method: 'POST', body: { accept } });
      await refreshSocial(true);
      toast(accept ? 'Ты вступил на сервер' : 'Приглашение отклонено');
    }, 'Не удалось обработать приглашение');
  }

  /** The invitation branch of the guild click handler; true when the click was an answer. */
  function handleReceivedInviteClick(event) {
    const button = event?.target?.closest?.('[data-guild-invite-action]');
    if (!button) return false;
    const inviteId = Number(button.closest('[data-guild-invite-id]')?.getAttribute('data-guild-invite-id'));
    if (inviteId) respondToInvite(inviteId, button.getAttribute('data-guild-invite-action') === 'accept');
    return true;
  }

  function wire() {
    ui.inviteGuildMemberBtn?.addEventListener('click', openGuildInviteModal);
    ui.rightInviteGuildBtn?.addEventListener('click', () => ui.inviteGuildMemberBtn?.click());
    ui.cancelGuildInviteBtn?.addEventListener('click', closeGuildInviteModal);
    ui.confirmGuildInviteBtn?.addEventListener('click', submitGuildInvite);
    ui.guildFriendSelect?.addEventListener('change', () => {
      if (ui.confirmGuildInviteBtn && !inviteBusy) ui.confirmGuildInviteBtn.disabled = !Number(ui.guildFriendSelect.value);
    });
    ui.generateGuildInviteLinkBtn?.addEventListener('click', generateGuildInviteLink);
    ui.copyGuildInviteLinkBtn?.addEventListener('click', copyCurrentGuildInviteLink);
    ui.guildInviteLinksList?.addEventListener('click', handleGuildInviteLinksClick);
  }

  if (bindings.wire !== false) wire();

  return {
    renderGuildInvites,
    handleReceivedInviteClick,
    operations: {
      openGuildInviteModal,
      closeGuildInviteModal,
      submitGuildInvite,
      generateGuildInviteLink,
      loadGuildInviteLinks,
      renderGuildInviteLinks,
      handleGuildInviteLinksClick,
      copyCurrentGuildInviteLink,
      copyText: (text) => copy(text),
    },
  };
}
