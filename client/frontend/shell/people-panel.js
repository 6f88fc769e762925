// The right-hand people panel: the members of the guild in context with their roles and presence,
// and the people search that filters it and the friend list.

import { escapeHtml, initials } from '../utils/strings.js';
import { serverContextGuild } from '../server-context.js';
import { renderKeyedRows, renderNote } from '../utils/keyed-list.js';
import { activityTextFor, memberRole, isGuildManager, isGuildOwner } from '../core/social-model.js';

const PEOPLE_SEARCH_MAX = 64;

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

// No guild in context: the panel is a bare heading.
function renderNoGuild(ui) {
  if (ui.rightGuildName) ui.rightGuildName.textContent = 'Люди';
  if (ui.rightGuildCount) ui.rightGuildCount.textContent = '';
  if (ui.rightOnlineCount) ui.rightOnlineCount.textContent = '';
  if (ui.rightGuildMembersList) {
    renderNote(ui.rightGuildMembersList, '');
    ui.rightGuildMembersList.hidden = true;
  }
  if (ui.rightGuildMembersSection) ui.rightGuildMembersSection.hidden = true;
  if (ui.rightGuildActions) ui.rightGuildActions.hidden = true;
}

function renderGuildHeading(ui, guild, members, matching, searching) {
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
}

/** Draws the panel for the guild in context, filtered by the people search. */
export function renderRightPeople(ctx) {
  const { state, ui } = ctx;
  const guild = serverContextGuild(state);
  if (!guild) {
    renderNoGuild(ui);
    return;
  }
  const members = Array.isArray(guild.members) ? guild.members.filter((m) => m && typeof m === 'object') : [];
  const searching = Boolean(String(state.peopleSearch || '').trim());
  const matching = searching ? members.filter(ctx.peopleSearchMatches) : members;
  renderGuildHeading(ui, guild, members, matching, searching);
  if (ui.rightGuildMembersList) {
    ui.rightGuildMembersList.hidden = false;
    if (matching.length) {
      renderKeyedRows(ui.rightGuildMembersList, matching.map((m) => ({ key: `${guild.id}:${m.id}`, html: memberRowHtml(m, guild) })));
    } else {
      renderNote(ui.rightGuildMembersList, '<div class="empty-note">На сервере пока никого нет.</div>');
    }
  }
  ctx.bindings.decorateMembers(guild, ui.rightGuildMembersList);
}

function setPeopleSearch(ctx, text) {
  const { state, ui } = ctx;
  state.peopleSearch = String(text ?? '').slice(0, PEOPLE_SEARCH_MAX);
  if (ui.peopleSearchClear) ui.peopleSearchClear.hidden = !state.peopleSearch;
  ctx.renderSocial();
}

/** The search field and its clear button, and a member row's click opening that profile. */
export function wirePeoplePanel(ctx) {
  const { ui } = ctx;
  ui.peopleSearchInput?.addEventListener('input', () => setPeopleSearch(ctx, ui.peopleSearchInput.value));
  ui.peopleSearchClear?.addEventListener('click', () => {
    if (ui.peopleSearchInput) ui.peopleSearchInput.value = '';
    setPeopleSearch(ctx, '');
    ui.peopleSearchInput?.focus();
  });
  ui.rightGuildMembersList?.addEventListener('click', (event) => {
    const row = event.target?.closest?.('[data-user-profile]');
    const id = Number(row?.getAttribute('data-user-profile'));
    if (id) ctx.bindings.openProfile(id);
  });
}
