// The drawers of narrow windows and the members panel, which a global context (no guild, or a
// dialog of one's own account open) takes away.

import { serverContextGuild } from '../server-context.js';
import { layout, doc, win, byId, isShown } from './context.js';

const NARROW_MEMBERS_QUERY = '(max-width: 1020px)';
// Dialogs whose open state takes the page out of a guild's context.
export const GLOBAL_CONTEXT_DIALOGS = Object.freeze(['settingsModal', 'profileModal', 'userProfileModal']);

function isNarrowForMembers() {
  const w = win();
  if (w?.matchMedia) return w.matchMedia(NARROW_MEMBERS_QUERY).matches;
  return (w?.innerWidth ?? 1280) <= 1020;
}

function inGlobalContext(state) {
  if (!serverContextGuild(state)) return true;
  return GLOBAL_CONTEXT_DIALOGS.some((id) => isShown(byId(id)));
}

export function syncDrawers() {
  const d = doc();
  const body = d?.body;
  if (!body) return;
  const state = layout.bindings.state;
  const global = inGlobalContext(state);
  body.classList.toggle('mr-global-context', global);
  if (global) body.classList.remove('mr-members-open');
  const membersButton = byId('mrMembersButton');
  if (membersButton) {
    membersButton.hidden = global;
    membersButton.disabled = global;
  }
  const panel = byId('mrPeoplePanel');
  if (panel) panel.toggleAttribute('inert', global);
  const narrow = isNarrowForMembers();
  const visible = !global && (narrow ? body.classList.contains('mr-members-open') : !body.classList.contains('mr-members-hidden'));
  membersButton?.setAttribute('aria-expanded', String(visible));
  const sidebarOpen = body.classList.contains('mr-sidebar-open');
  byId('mrOpenSidebar')?.setAttribute('aria-expanded', String(sidebarOpen));
  const backdrop = byId('mrDrawerBackdrop');
  if (backdrop) backdrop.hidden = !(sidebarOpen || body.classList.contains('mr-members-open'));
}

export function closeModernDrawers() {
  const body = doc()?.body;
  if (!body || !layout.bindings) return;
  body.classList.remove('mr-sidebar-open', 'mr-members-open');
  syncDrawers();
}

export function toggleMembers() {
  const state = layout.bindings.state;
  const body = doc().body;
  if (inGlobalContext(state)) return;
  if (isNarrowForMembers()) body.classList.toggle('mr-members-open');
  else body.classList.toggle('mr-members-hidden');
  syncDrawers();
}

export function openSidebarDrawer() {
  doc().body.classList.remove('mr-members-open');
  doc().body.classList.add('mr-sidebar-open');
  syncDrawers();
}
