// The modern layout: content views and the header, drawers of narrow windows, the members panel, the
// home conversation list, the friends filter, the media button mirroring, dialog keyboard/focus
// behaviour and the appearance. Each concern lives in a `modern-ui-*.js` submodule beside this one;
// this module renders the whole, switches views and starts the layout.

import { isServerContext, serverContextGuild, normalizeContentView } from './server-context.js';
import { layout, doc, win, byId, hook, safeLocalStorage, LAYOUT_HOOKS, LAYOUT_ACTIONS } from './shell/context.js';
import { requireBindings } from './utils/bindings.js';
import { applyAppearance, readStoredAppearance } from './shell/appearance.js';
import { syncDrawers, closeModernDrawers } from './shell/drawers.js';
import { refreshMainHeader } from './shell/header.js';
import { renderConversations, decorateFriendRows, applyFriendsFilter } from './shell/home.js';
import { installDialogBehaviour } from './shell/dialogs.js';
import { syncModernControls, wireControls, placeFixedIcons } from './shell/controls.js';

export { APPEARANCE_STORAGE_KEY, parseAppearance, applyAppearance, currentAppearance } from './shell/appearance.js';
export { closeModernDrawers } from './shell/drawers.js';
export { refreshMainHeader } from './shell/header.js';
export { setFriendsFilter } from './shell/home.js';
export { ESCAPE_DIALOG_ORDER, installDialogBehaviour, closeTopmostDialog } from './shell/dialogs.js';
export { syncModernControls } from './shell/controls.js';

export function setContentView(mode) {
  const bindings = layout.bindings;
  if (!bindings) return;
  const state = bindings.state;
  const view = normalizeContentView(mode);
  state.contentView = view;
  doc().body?.setAttribute('data-content-view', view);
  hook('replyContext')(state);
  hook('videoContext')(state);
  refreshMainHeader();
  hook('viewHeader')(state);
  hook('theatreMode')(state);
  hook('renderGuildChannels')(state);
  hook('renderRightPeople')(state);
  hook('renderMusicBot')(state);
  renderModernUI(state);
  closeModernDrawers();
  const w = win();
  w?.requestAnimationFrame?.(() => w.dispatchEvent(new w.Event('resize')));
}

export function applyUiMode(mode, persist = true) {
  const state = layout.bindings?.state;
  if (!state) return;
  state.uiMode = mode === 'friends' ? mode : 'friends';
  doc().body?.setAttribute('data-ui-mode', state.uiMode);
  if (persist) hook('saveSettings')();
}

export function renderModernUI(state = layout.bindings?.state) {
  if (!layout.bindings || !state) return;
  const guild = serverContextGuild(state);
  const serverContext = isServerContext(state);
  const home = !serverContext;

  const homeSidebar = byId('mrHomeSidebar');
  if (homeSidebar) homeSidebar.hidden = Boolean(guild);
  const channels = byId('activeGuildChannels');
  if (channels) channels.hidden = !(serverContext && guild);

  const railHome = byId('mrFriendsRail');
  const onHome = state.contentView === 'friends' || (state.contentView === 'text' && state.activeChat?.kind === 'dm');
  if (railHome) {
    railHome.classList.toggle('active', onHome);
    if (onHome) railHome.setAttribute('aria-current', 'page');
    else railHome.removeAttribute('aria-current');
  }
  const count = byId('mrFriendsCount');
  if (count) count.textContent = String((state.social?.friends || []).length);

  if (!guild) {
    for (const id of ['rightGuildMembersSection', 'rightGuildMembersList', 'rightGuildActions']) {
      const el = byId(id);
      if (el) el.hidden = true;
    }
    const empty = byId('mrPeopleEmpty');
    if (empty) empty.hidden = false;
    doc().body.classList.remove('mr-members-open');
  } else {
    const empty = byId('mrPeopleEmpty');
    if (empty) empty.hidden = true;
  }
  hook('applyGuildAppearance')(guild, state);
  syncDrawers();

  const searchButton = byId('mrSearchButton');
  if (searchButton) searchButton.hidden = state.contentView !== 'text';
  if (state.contentView !== 'text') {
    const bar = byId('mrMessageSearch');
    if (bar && !bar.hidden) hook('closeMessageSearch')();
  }

  const rail = byId('guildsList');
  if (rail) {
    for (const entry of rail.querySelectorAll('[data-guild-id]')) {
      const id = Number(entry.getAttribute('data-guild-id'));
      const record = (state.social?.guilds || []).find((g) => Number(g?.id) === id);
      const name = record?.name || 'Сервер';
      entry.title = name;
      entry.setAttribute('aria-label', name);
      const current = Boolean(guild) && Number(guild.id) === id;
      entry.classList.toggle('active', current);
      if (current) entry.setAttribute('aria-current', 'page');
      else entry.removeAttribute('aria-current');
    }
  }

  renderConversations(state);
  decorateFriendRows(state);
  hook('tintOwnAvatar')(state);
  applyFriendsFilter(state);
  syncModernControls(state);
  hook('voicePreview')(state, { home });
  hook('community')(state);
  hook('compact')(state);
}

const needEach = (names) => Object.fromEntries(names.map((name) => [name, 'function']));

export function initModernUI(bindings) {
  requireBindings('layout', bindings, { state: 'object', ui: 'object', hooks: 'object', actions: 'object' });
  requireBindings('layout hooks', bindings.hooks, needEach(LAYOUT_HOOKS));
  requireBindings('layout actions', bindings.actions, needEach(LAYOUT_ACTIONS));
  layout.bindings = { ...bindings, closers: bindings.closers || {} };
  if (layout.installed) return;
  layout.installed = true;
  hook('initSettings')();
  placeFixedIcons();
  hook('setupComposer')();
  wireControls();
  const storage = layout.bindings.storage ?? safeLocalStorage();
  // Written back at once: a first start stores the defaults, a damaged record is repaired.
  applyAppearance(readStoredAppearance(storage));
  installDialogBehaviour(doc());
  applyUiMode(bindings.state?.uiMode, false);
  syncDrawers();
}

// For tests: forget the module's own values between runs.
export function resetModernUIForTests() {
  layout.bindings = null;
  layout.friendsFilter = 'all';
  layout.appearance = { theme: 'dark', compact: false };
  layout.dialogFocus = new WeakMap();
  layout.installed = false;
}
