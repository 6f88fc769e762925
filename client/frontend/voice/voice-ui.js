// The voice preview (who is in a channel before joining) and the small voice controls of the layout.
// Renders are idempotent: the layout calls them after every render.

import { uiIcon } from '../icons.js';
import { escapeHtml } from '../utils/strings.js';
import { findVoiceChannel, previewView } from './model.js';
import { requireBindings } from '../utils/bindings.js';

const NEEDS = Object.freeze({
  state: 'object',
  ui: 'object',
  setContentView: 'function',
  selectGuild: 'function',
  joinVoiceChannel: 'function',
  openProfile: 'function',
  renderAvatar: 'function',
  syncLeaveButton: 'function',
});

function membersOf(guild) {
  return Array.isArray(guild?.members) ? guild.members : [];
}

function previewHtml(view) {
  const people = view.members.length
    ? view.members.map((m) => `<button type="button" class="mr-preview-member" data-preview-member="${Number(m.id) || 0}">`
      + '<span class="avatar" aria-hidden="true"></span>'
      + `<span class="mr-preview-member-name">${escapeHtml(m.nickname || 'Пользователь')}</span>`
      + '<span class="mr-preview-member-state">В голосовом канале</span></button>').join('')
    : '<p class="mr-preview-empty">Здесь пока никого.<br>Можно зайти первым и позвать друзей.</p>';
  return '<div class="mr-preview-head">'
    + `<span class="mr-preview-icon" aria-hidden="true">${uiIcon('headphones')}</span>`
    + `<div><div class="mr-eyebrow">${escapeHtml(view.label)}</div>`
    + `<div class="mr-preview-context">${escapeHtml(view.context)}</div>`
    + `<h2 class="mr-preview-title">${escapeHtml(view.title)}</h2></div></div>`
    + `<div class="mr-preview-channel"><span id="mrPreviewName">${escapeHtml(view.name)}</span>`
    + ` <span class="mr-preview-count-label">Сейчас здесь: <span id="mrPreviewCount">${view.members.length}</span></span></div>`
    + `<div class="mr-preview-members">${people}</div>`
    + `<p class="mr-preview-hint">${escapeHtml(view.hint)}</p>`
    + `<button id="mrPreviewJoin" class="primary-btn" type="button"${view.joinDisabled ? ' disabled' : ''}>${escapeHtml(view.joinLabel)}</button>`;
}

/**
 * Bindings (see `NEEDS`; a missing one throws a TypeError naming it): `state`, `ui`, `setContentView`,
 * `selectGuild(id)`, `joinVoiceChannel(id)`, `openProfile(userId)`, `renderAvatar(el, person)`,
 * `syncLeaveButton()`.
 */
export function initVoiceUi(bindings) {
  requireBindings('voice view', bindings, NEEDS);
  const { state } = bindings;
  let shownSignature = '';

  function container() {
    return globalThis.document?.getElementById('mrVoicePreview') || null;
  }

  function previewVoiceChannel(id) {
    const found = findVoiceChannel(state.social, id);
    if (found && Number(found.guild.id)) bindings.selectGuild(found.guild.id);
    state.previewVoiceChannelId = Number(id) || 0;
    bindings.setContentView('voice-preview');
  }

  function renderVoicePreview() {
    bindings.syncLeaveButton();
    const root = container();
    if (!root) return;
    const showing = state.contentView === 'voice-preview';
    root.hidden = !showing;
    if (!showing) return;
    const found = findVoiceChannel(state.social, state.previewVoiceChannelId);
    const view = previewView({
      found, activeId: state.activeVoiceChannel?.id, selfId: state.selfId, members: membersOf(found?.guild),
    });
    const html = previewHtml(view);
    // Unchanged content is left alone, so focus on the join button survives a re-render.
    if (html === shownSignature && root.firstChild) return;
    shownSignature = html;
    root.innerHTML = html;
    for (const button of root.querySelectorAll('[data-preview-member]')) {
      const member = view.members.find((m) => String(Number(m.id) || 0) === button.getAttribute('data-preview-member'));
      bindings.renderAvatar(button.querySelector('.avatar'), member);
    }
  }

  function handlePreviewClick(event) {
    const target = event.target;
    if (target?.closest?.('#mrPreviewJoin')) {
      const id = Number(state.previewVoiceChannelId) || 0;
      if (id && Number(state.activeVoiceChannel?.id) === id) bindings.setContentView('voice');
      else if (id) bindings.joinVoiceChannel(id);
      return;
    }
    const member = target?.closest?.('[data-preview-member]');
    const userId = Number(member?.getAttribute('data-preview-member'));
    if (userId > 0) bindings.openProfile(userId);
  }

  container()?.addEventListener('click', handlePreviewClick);

  return { previewVoiceChannel, renderVoicePreview };
}
