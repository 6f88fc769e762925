// Invitations: the invite dialog (a friend personally, or links anyone can open), the guild's link
// list with copy and revoke, the clipboard routine, and the invitations received on the friends page.

import { escapeHtml } from '../utils/strings.js';
import { createOncePerKey } from '../utils/once-per-key.js';
import { isGuildManager, friendCodeOf } from '../core/social-model.js';
import { inviteCandidates, inviteLinkState } from './model.js';
import { requireBindings } from '../utils/bindings.js';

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

// What `initGuildInvites` needs, by kind. `document`, `copyToClipboard` (the page's clipboard
// otherwise) and `wire` are optional.
const NEEDS = Object.freeze({
  state: 'object',
  ui: 'object',
  apiRequest: 'function',
  toast: 'function',
  confirm: 'function',
  activeGuild: 'function',
  refreshSocial: 'function',
  resolveServerPath: 'function',
  publicAddress: 'string',
});

function inviteLinkHtml(link, shownUrl, now) {
  const status = inviteLinkState(link, now);
  return `<div class="invite-link-item${status.active ? '' : ' inactive'}" data-invite-code="${escapeHtml(link.code)}">`
    + `<span class="invite-link-url">${escapeHtml(shownUrl)}</span>`
    + `<span class="invite-link-status">${escapeHtml(status.text)}</span>`
    + `<button type="button" class="invite-link-copy" data-invite-action="copy" title="Копировать" aria-label="Копировать">⧉</button>`
    + (status.active ? '<button type="button" class="invite-link-revoke" data-invite-action="revoke" title="Отозвать" aria-label="Отозвать">×</button>' : '')
    + '</div>';
}

function receivedInviteHtml(invite) {
  return `<div class="friend-request-row guild-invite-row" data-guild-invite-id="${Number(invite.inviteId) || 0}">`
    + '<span class="friend-request-main">'
    + `<span class="guild-invite-name">${escapeHtml(invite.name || 'Сервер')}</span>`
    + `<span class="guild-invite-from">от ${escapeHtml(invite.inviterNickname || 'друга')}</span>`
    + '</span>'
    + '<span class="friend-request-actions">'
    + '<button type="button" class="friend-accept" data-guild-invite-action="accept" title="Принять" aria-label="Принять">✓</button>'
    + '<button type="button" class="friend-reject" data-guild-invite-action="reject" title="Отклонить" aria-label="Отклонить">×</button>'
    + '</span></div>';
}

// A server without a configured public address answers a bare path; it is on the server's origin.
function linkUrl(inv, url) {
  return typeof url === 'string' && url ? inv.ops.resolveServerPath(url) : '';
}

// ---- the invite dialog and its link list

/** The guild whose dialog is open, while it is still the active one. */
function dialogGuild(inv) {
  const guild = inv.ops.activeGuild();
  return guild && Number(guild.id) === inv.dialogGuildId ? guild : null;
}

function renderGuildInviteLinks(inv) {
  const list = inv.ui.guildInviteLinksList;
  if (!list) return;
  const links = Array.isArray(inv.state.guildInviteLinks) ? inv.state.guildInviteLinks : [];
  if (!links.length) {
    list.innerHTML = '<div class="empty-note">Активных ссылок пока нет.</div>';
    return;
  }
  const now = Date.now();
  list.innerHTML = links.map((link) => inviteLinkHtml(link, linkUrl(inv, link.url), now)).join('');
}

async function loadGuildInviteLinks(inv, quiet = true) {
  const guild = dialogGuild(inv);
  if (!guild || !isGuildManager(guild)) return;
  const generation = ++inv.linksGeneration;
  const current = () => generation === inv.linksGeneration && inv.dialogGuildId;
  try {
    const reply = await inv.ops.apiRequest(`/api/guilds/${Number(guild.id)}/invite-links`);
    if (!current()) return;
    inv.state.guildInviteLinks = Array.isArray(reply?.links) ? reply.links.filter((l) => l && typeof l === 'object') : [];
  } catch (error) {
    if (!current()) return;
    inv.state.guildInviteLinks = [];
    if (!quiet) inv.ops.toast(error?.message || 'Не удалось загрузить ссылки');
  }
  renderGuildInviteLinks(inv);
}

function setLinkField(ui, url) {
  if (ui.guildInviteLinkValue) ui.guildInviteLinkValue.value = url || '';
  if (ui.copyGuildInviteLinkBtn) ui.copyGuildInviteLinkBtn.disabled = !url;
}

function fillFriendPicker({ state, ui }, guild) {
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

function openGuildInviteModal(inv) {
  const { state, ui } = inv;
  const guild = inv.ops.activeGuild();
  if (!isGuildManager(guild) || !ui.inviteGuildModal) return;
  inv.dialogGuildId = Number(guild.id);
  const note = inv.doc.getElementById('guildInviteLinkNote');
  if (note && inv.ops.publicAddress) note.textContent = `Ссылка ведёт на ${inv.ops.publicAddress}.`;
  fillFriendPicker(inv, guild);
  setLinkField(ui, '');
  state.guildInviteLinks = [];
  renderGuildInviteLinks(inv);
  ui.inviteGuildModal.hidden = false;
  loadGuildInviteLinks(inv, true);
}

function closeGuildInviteModal(inv) {
  if (inv.ui.inviteGuildModal) inv.ui.inviteGuildModal.hidden = true;
  inv.dialogGuildId = 0;
  inv.linksGeneration += 1;
  inv.state.guildInviteLinks = [];
}

async function submitGuildInvite(inv) {
  const { ui, ops } = inv;
  const guild = dialogGuild(inv);
  const friendId = Number(ui.guildFriendSelect?.value);
  if (!guild || !friendId || inv.inviteBusy) return;
  inv.inviteBusy = true;
  if (ui.confirmGuildInviteBtn) ui.confirmGuildInviteBtn.disabled = true;
  try {
    await ops.apiRequest(`/api/guilds/${Number(guild.id)}/invite`, { method: 'POST', body: { friendId } });
    ops.toast('Приглашение отправлено');
  } catch (error) {
    ops.toast(error?.message || 'Не удалось отправить приглашение');
  } finally {
    inv.inviteBusy = false;
    if (ui.confirmGuildInviteBtn) ui.confirmGuildInviteBtn.disabled = !Number(ui.guildFriendSelect?.value);
  }
}

async function generateGuildInviteLink(inv) {
  const { ui, ops } = inv;
  const guild = dialogGuild(inv);
  if (!isGuildManager(guild) || inv.linkBusy) return;
  inv.linkBusy = true;
  if (ui.generateGuildInviteLinkBtn) ui.generateGuildInviteLinkBtn.disabled = true;
  try {
    const reply = await ops.apiRequest(`/api/guilds/${Number(guild.id)}/invite-links`, {
      method: 'POST', body: { expiresHours: 0, maxUses: 0 },
    });
    if (dialogGuild(inv)) setLinkField(ui, linkUrl(inv, reply?.invite?.url));
    await loadGuildInviteLinks(inv, true);
    ops.toast('Ссылка создана');
  } catch (error) {
    ops.toast(error?.message || 'Не удалось создать ссылку');
  } finally {
    inv.linkBusy = false;
    if (ui.generateGuildInviteLinkBtn) ui.generateGuildInviteLinkBtn.disabled = false;
  }
}

async function copyLink(inv, url) {
  inv.ops.toast(await inv.copy(url) ? 'Ссылка скопирована' : 'Не удалось скопировать ссылку');
}

async function revokeLink(inv, code) {
  const guild = dialogGuild(inv);
  if (!isGuildManager(guild) || !code) return;
  if (!inv.ops.confirm('Отозвать эту ссылку-приглашение?')) return;
  try {
    await inv.ops.apiRequest(`/api/guilds/${Number(guild.id)}/invite-links/${encodeURIComponent(code)}`, { method: 'DELETE' });
    await loadGuildInviteLinks(inv, true);
    inv.ops.toast('Ссылка отозвана');
  } catch (error) {
    inv.ops.toast(error?.message || 'Не удалось отозвать ссылку');
  }
}

function handleGuildInviteLinksClick(inv, event) {
  const button = event?.target?.closest?.('[data-invite-action]');
  const row = button?.closest('[data-invite-code]');
  if (!row) return;
  const code = row.getAttribute('data-invite-code');
  const link = (inv.state.guildInviteLinks || []).find((l) => String(l.code) === code);
  if (button.getAttribute('data-invite-action') === 'copy') copyLink(inv, linkUrl(inv, link?.url));
  else revokeLink(inv, code);
}

// ---- received invitations (friends page)

function renderGuildInvites({ state, ui }) {
  const list = ui.guildInvitesList;
  if (!list) return;
  const invites = Array.isArray(state.social?.guildInvites) ? state.social.guildInvites : [];
  list.innerHTML = invites.map(receivedInviteHtml).join('');
}

function respondToInvite(inv, inviteId, accept) {
  return inv.answerOnce(inviteId, async () => {
    await inv.ops.apiRequest(`/api/guild-invites/${inviteId}/respond`, { method: 'POST', body: { accept } });
    await inv.ops.refreshSocial(true);
    inv.ops.toast(accept ? 'Ты вступил на сервер' : 'Приглашение отклонено');
  }, 'Не удалось обработать приглашение');
}

/** The invitation branch of the guild click handler; true when the click was an answer. */
function handleReceivedInviteClick(inv, event) {
  const button = event?.target?.closest?.('[data-guild-invite-action]');
  if (!button) return false;
  const inviteId = Number(button.closest('[data-guild-invite-id]')?.getAttribute('data-guild-invite-id'));
  if (inviteId) respondToInvite(inv, inviteId, button.getAttribute('data-guild-invite-action') === 'accept');
  return true;
}

function wire(inv) {
  const { ui } = inv;
  ui.inviteGuildMemberBtn?.addEventListener('click', () => openGuildInviteModal(inv));
  ui.rightInviteGuildBtn?.addEventListener('click', () => ui.inviteGuildMemberBtn?.click());
  ui.cancelGuildInviteBtn?.addEventListener('click', () => closeGuildInviteModal(inv));
  ui.confirmGuildInviteBtn?.addEventListener('click', () => submitGuildInvite(inv));
  ui.guildFriendSelect?.addEventListener('change', () => {
    if (ui.confirmGuildInviteBtn && !inv.inviteBusy) ui.confirmGuildInviteBtn.disabled = !Number(ui.guildFriendSelect.value);
  });
  ui.generateGuildInviteLinkBtn?.addEventListener('click', () => generateGuildInviteLink(inv));
  ui.copyGuildInviteLinkBtn?.addEventListener('click', () => copyLink(inv, ui.guildInviteLinkValue?.value || ''));
  ui.guildInviteLinksList?.addEventListener('click', (event) => handleGuildInviteLinksClick(inv, event));
}

/**
 * The invite dialog and the received invitations. Throws a TypeError naming every missing binding
 * (see `NEEDS`).
 */
export function initGuildInvites(bindings) {
  requireBindings('invites module', bindings, NEEDS);
  const doc = bindings.document || globalThis.document;
  const inv = {
    state: bindings.state, ui: bindings.ui, doc, ops: bindings,
    copy: bindings.copyToClipboard || ((text) => copyText(text, { doc })),
    // The guild whose dialog is open (0 when closed); a late link list of another opening is dropped.
    dialogGuildId: 0,
    linksGeneration: 0,
    inviteBusy: false,
    linkBusy: false,
    answerOnce: createOncePerKey(bindings.toast),
  };
  if (bindings.wire !== false) wire(inv);
  return {
    renderGuildInvites: () => renderGuildInvites(inv),
    handleReceivedInviteClick: (event) => handleReceivedInviteClick(inv, event),
    operations: {
      openGuildInviteModal: () => openGuildInviteModal(inv),
      closeGuildInviteModal: () => closeGuildInviteModal(inv),
      submitGuildInvite: () => submitGuildInvite(inv),
      generateGuildInviteLink: () => generateGuildInviteLink(inv),
      loadGuildInviteLinks: (quiet) => loadGuildInviteLinks(inv, quiet),
      renderGuildInviteLinks: () => renderGuildInviteLinks(inv),
      handleGuildInviteLinksClick: (event) => handleGuildInviteLinksClick(inv, event),
      copyCurrentGuildInviteLink: () => copyLink(inv, inv.ui.guildInviteLinkValue?.value || ''),
      copyText: (text) => inv.copy(text),
    },
  };
}
