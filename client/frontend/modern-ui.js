// The modern layout: content views and the header, drawers of narrow windows,
// the members panel, the home conversation list, the friends filter, the media
// button mirroring, dialog keyboard/focus behaviour and the appearance.

import { escapeHtml, initials } from './utils/strings.js';
import { uiIcon, applyIcons, setIconLabel } from './icons.js';
import { isServerContext, serverContextGuild, normalizeContentView } from './server-context.js';
import { renderKeyedRows, renderNote } from './utils/keyed-list.js';

export const APPEARANCE_STORAGE_KEY = 'murmeloAppearance';
const NARROW_MEMBERS_QUERY = '(max-width: 1020px)';
const DIALOG_FOCUS_DELAY_MS = 30;
// Dialogs whose open state takes the page out of a guild's context.
const GLOBAL_CONTEXT_DIALOGS = ['settingsModal', 'profileModal', 'userProfileModal'];
// Dialogs that stay open on a backdrop click (unsaved input would be lost).
const BACKDROP_KEEPS_OPEN = new Set(['mrAvatarCropModal', 'profileModal', 'roomModal', 'roomPasswordModal']);
const MEDIA_BUTTONS = ['muteBtn', 'deafenBtn', 'cameraBtn', 'shareScreenBtn', 'pttBtn'];
const MEDIA_ICONS = { muteBtn: 'mic', deafenBtn: 'headphones', cameraBtn: 'camera', shareScreenBtn: 'monitor', pttBtn: 'keyboard' };
// Escape closes the first open one of these, in this order.
export const ESCAPE_DIALOG_ORDER = Object.freeze([
  'userProfileModal', 'notificationRuleModal', 'adminTempPasswordModal', 'addFriendModal',
  'createGuildModal', 'createChannelModal', 'voiceChannelPasswordModal', 'inviteGuildModal',
  'imageViewer', 'updateModal', 'settingsModal',
]);
const FOCUSABLE_FIRST = 'input:not([type="hidden"]):not([disabled]), button:not([disabled]), select:not([disabled]), textarea:not([disabled])';
const FOCUSABLE_CYCLE = 'button:not([disabled]), input:not([type="hidden"]):not([disabled]), select:not([disabled]), textarea:not([disabled]), a[href], [tabindex="0"]';

// ---------------------------------------------------------------- appearance

export function parseAppearance(text) {
  let stored = null;
  try {
    stored = typeof text === 'string' ? JSON.parse(text) : null;
  } catch {
    stored = null;
  }
  const record = stored && typeof stored === 'object' ? stored : {};
  return { theme: record.theme === 'light' ? 'light' : 'dark', compact: Boolean(record.compact) };
}

function readStoredAppearance(storage) {
  try {
    return parseAppearance(storage?.getItem(APPEARANCE_STORAGE_KEY) ?? null);
  } catch {
    return parseAppearance(null);
  }
}

function storeAppearance(storage, appearance) {
  try {
    storage?.setItem(APPEARANCE_STORAGE_KEY, JSON.stringify(appearance));
  } catch {
    // Storage may be full or disabled; the appearance still applies for this run.
  }
}

// ---------------------------------------------------------------- the module

const layout = {
  bindings: null,
  friendsFilter: 'all',
  appearance: { theme: 'dark', compact: false },
  dialogFocus: new WeakMap(),
  installed: false,
};

function doc() {
  return layout.bindings?.document || globalThis.document;
}

function win() {
  return doc()?.defaultView || globalThis.window;
}

function hook(name) {
  const fn = layout.bindings?.hooks?.[name];
  return typeof fn === 'function' ? fn : () => {};
}

function action(name) {
  const fn = layout.bindings?.actions?.[name];
  return typeof fn === 'function' ? fn : () => {};
}

function byId(id) {
  return layout.bindings?.ui?.[id] || doc()?.getElementById(id) || null;
}

function isNarrowForMembers() {
  const w = win();
  if (w?.matchMedia) return w.matchMedia(NARROW_MEMBERS_QUERY).matches;
  return (w?.innerWidth ?? 1280) <= 1020;
}

function isShown(el) {
  return Boolean(el && !el.hidden);
}

export function applyAppearance(next, { persist = true } = {}) {
  const appearance = {
    theme: next?.theme === 'light' ? 'light' : 'dark',
    compact: Boolean(next?.compact),
  };
  layout.appearance = appearance;
  const d = doc();
  if (!d) return appearance;
  d.documentElement.setAttribute('data-theme', appearance.theme);
  d.body?.classList.toggle('mr-compact', appearance.compact);
  const themeButton = byId('mrThemeButton');
  // The button offers the other theme.
  if (themeButton) themeButton.innerHTML = uiIcon(appearance.theme === 'dark' ? 'sun' : 'moon');
  for (const el of d.querySelectorAll('[data-mr-theme]')) {
    el.setAttribute('aria-pressed', String(el.getAttribute('data-mr-theme') === appearance.theme));
  }
  const compactToggle = byId('mrCompactToggle');
  if (compactToggle) compactToggle.checked = appearance.compact;
  if (persist) storeAppearance(layout.bindings?.storage ?? safeLocalStorage(), appearance);
  return appearance;
}

function safeLocalStorage() {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function currentAppearance() {
  return { ...layout.appearance };
}

// ---------------------------------------------------------------- drawers and members

function inGlobalContext(state) {
  if (!serverContextGuild(state)) return true;
  return GLOBAL_CONTEXT_DIALOGS.some((id) => isShown(byId(id)));
}

function syncDrawers() {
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

function toggleMembers() {
  const state = layout.bindings.state;
  const body = doc().body;
  if (inGlobalContext(state)) return;
  if (isNarrowForMembers()) body.classList.toggle('mr-members-open');
  else body.classList.toggle('mr-members-hidden');
  syncDrawers();
}

function openSidebarDrawer() {
  doc().body.classList.remove('mr-members-open');
  doc().body.classList.add('mr-sidebar-open');
  syncDrawers();
}

// ---------------------------------------------------------------- header and views

function findChannel(state, channelId) {
  const id = Number(channelId);
  if (!id) return null;
  for (const guild of state.social?.guilds || []) {
    const channel = (Array.isArray(guild.channels) ? guild.channels : []).find((c) => Number(c?.id) === id);
    if (channel) return { guild, channel };
  }
  return null;
}

function setHeader(icon, title, label) {
  const iconEl = byId('mainContextIcon');
  if (iconEl) iconEl.innerHTML = uiIcon(icon);
  const titleEl = byId('roomTitle');
  if (titleEl) titleEl.textContent = title;
  const labelEl = byId('mainContextLabel');
  if (labelEl) labelEl.textContent = label;
}

export function refreshMainHeader() {
  const state = layout.bindings?.state;
  if (!state) return;
  const chat = state.activeChat || {};
  if (state.contentView === 'friends') {
    setHeader('users', 'Друзья', 'Ваш круг, всегда рядом');
  } else if (state.contentView === 'text') {
    if (chat.kind === 'guild-text') {
      const found = findChannel(state, chat.id);
      const guild = (state.social?.guilds || []).find((g) => Number(g?.id) === Number(chat.guildId)) || found?.guild;
      setHeader('hash', chat.name || found?.channel?.name || 'чат', guild?.name || 'Текстовый канал');
    } else if (chat.kind === 'dm') {
      setHeader('message', chat.name || 'Друг', 'ЛИЧНЫЕ СООБЩЕНИЯ');
    } else {
      setHeader('hash', 'Выбери текстовый канал', 'СООБЩЕНИЯ');
    }
  } else {
    const voiceId = state.activeVoiceChannel?.id || state.voiceSwitchPendingId;
    const found = findChannel(state, voiceId);
    const channel = found?.channel || (Number(state.activeVoiceChannel?.id) === Number(voiceId) ? state.activeVoiceChannel : null);
    const guild = found?.guild || (state.social?.guilds || []).find((g) => Number(g?.id) === Number(channel?.guildId));
    const title = channel ? `${guild?.name || 'Сервер'} / ${channel.name || 'голосовой канал'}` : 'Выбери голосовой канал';
    setHeader('volume', title, 'ГОЛОСОВОЙ КАНАЛ');
  }
}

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

// ---------------------------------------------------------------- home list, friends page

function renderConversations(state) {
  const list = byId('mrConversations');
  if (!list) return;
  const friends = state.social?.friends || [];
  if (!friends.length) {
    renderNote(list, '<div class="mr-conversations-empty">Добавьте друга по ID.<br>Здесь появятся ваши диалоги.</div>');
    return;
  }
  const openId = state.activeChat?.kind === 'dm' ? Number(state.activeChat.id) : 0;
  renderKeyedRows(list, friends.map((friend) => {
    const id = Number(friend.id) || 0;
    const name = friend.nickname || 'Друг';
    const label = `${friend.isBot ? 'Профиль ' : 'Написать '}${name}`;
    const html = `<button type="button" class="mr-conversation${openId && id === openId ? ' active' : ''}" data-mr-conversation="${id}" aria-label="${escapeHtml(label)}" title="${escapeHtml(label)}">`
      + `<span class="mr-avatar" data-mr-avatar-user="${id}">${escapeHtml(initials(name))}</span>`
      + `<span class="mr-conversation-name">${escapeHtml(name)}</span>`
      + `<span class="mr-conversation-dot${friend.online ? ' online' : ''}"></span>`
      + '</button>';
    return { key: id, html };
  }));
  tintAvatars(list, friends);
}

function tintAvatars(container, records) {
  const renderAvatar = layout.bindings?.renderAvatar;
  if (typeof renderAvatar !== 'function') return;
  const byUser = new Map(records.map((r) => [String(Number(r.id) || 0), r]));
  for (const el of container.querySelectorAll('[data-mr-avatar-user]')) {
    const record = byUser.get(el.getAttribute('data-mr-avatar-user'));
    if (record) renderAvatar(el, record);
  }
}

function decorateFriendRows(state) {
  const list = byId('friendsList');
  if (!list) return;
  const friends = state.social?.friends || [];
  const byUser = new Map(friends.map((f) => [String(Number(f.id) || 0), f]));
  for (const row of list.querySelectorAll('.friend-row[data-friend-id]')) {
    const open = row.querySelector('.friend-open');
    if (!open || open.querySelector('.mr-friend-avatar')) continue;
    const id = row.getAttribute('data-friend-id');
    const friend = byUser.get(id);
    const avatar = doc().createElement('span');
    avatar.className = 'mr-avatar mr-friend-avatar';
    avatar.setAttribute('data-mr-avatar-user', id);
    avatar.textContent = initials(friend?.nickname || 'Друг');
    const dot = open.querySelector('.friend-dot');
    if (dot) dot.hidden = true;
    open.insertBefore(avatar, open.firstChild);
  }
  tintAvatars(list, friends);
}

function applyFriendsFilter(state) {
  const filter = layout.friendsFilter;
  const d = doc();
  for (const button of d.querySelectorAll('[data-mr-filter]')) {
    button.setAttribute('aria-pressed', String(button.getAttribute('data-mr-filter') === filter));
  }
  const social = state.social || {};
  const requests = byId('friendRequestsList');
  const invites = byId('guildInvitesList');
  const friendsList = byId('friendsList');
  if (requests) requests.hidden = filter === 'online';
  if (invites) invites.hidden = filter === 'online';
  if (friendsList) {
    friendsList.hidden = filter === 'requests';
    for (const row of friendsList.querySelectorAll('.friend-row')) {
      row.hidden = filter === 'online' && row.getAttribute('data-online') !== 'true';
    }
  }
  const empty = byId('mrFriendsEmpty');
  if (empty) {
    let text = '';
    if (filter === 'requests' && !(social.incoming?.length || social.outgoing?.length || social.guildInvites?.length)) {
      text = 'Новых запросов и приглашений пока нет.';
    } else if (filter === 'online' && !(social.friends || []).some((f) => f.online)) {
      text = 'Сейчас никто из друзей не в сети.';
    }
    empty.textContent = text;
    empty.hidden = !text;
  }
}

export function setFriendsFilter(filter) {
  layout.friendsFilter = ['all', 'online', 'requests'].includes(filter) ? filter : 'all';
  if (layout.bindings) applyFriendsFilter(layout.bindings.state);
}

// ---------------------------------------------------------------- render and sync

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

export function syncModernControls(state = layout.bindings?.state) {
  if (!layout.bindings || !state) return;
  for (const id of MEDIA_BUTTONS) {
    const button = byId(id);
    if (!button) continue;
    const tip = button.getAttribute('aria-label') || button.getAttribute('data-tooltip') || '';
    if (tip) button.title = tip;
    button.setAttribute('aria-pressed', String(button.classList.contains('active')));
  }
  const micIcon = byId('muteBtn')?.querySelector('.mr-media-icon');
  const wanted = state.muted ? 'mic-off' : 'mic';
  if (micIcon && micIcon.getAttribute('data-mr-icon-current') !== wanted) {
    micIcon.innerHTML = uiIcon(wanted);
    micIcon.setAttribute('data-mr-icon-current', wanted);
  }
  const back = byId('mrVoiceReturn');
  if (back) {
    const voice = state.activeVoiceChannel;
    back.hidden = !(voice && state.contentView !== 'voice');
    back.title = voice ? `Вернуться в ${voice.name || 'голосовой канал'}` : '';
  }
}

// ---------------------------------------------------------------- dialogs

function firstField(panel) {
  return Array.from(panel.querySelectorAll(FOCUSABLE_FIRST)).find((el) => isDisplayed(el)) || null;
}

function isDisplayed(el) {
  if (!el || el.hidden || el.closest('[hidden]')) return false;
  const view = el.ownerDocument.defaultView;
  const style = view?.getComputedStyle?.(el);
  return !style || (style.display !== 'none' && style.visibility !== 'hidden');
}

function onDialogShown(backdrop, panel) {
  const d = doc();
  layout.dialogFocus.set(backdrop, d.activeElement);
  setTimeout(() => {
    if (backdrop.hidden) return;
    if (panel.contains(d.activeElement)) return;
    (firstField(panel) || panel).focus?.();
  }, DIALOG_FOCUS_DELAY_MS);
}

function onDialogHidden(backdrop) {
  const previous = layout.dialogFocus.get(backdrop);
  layout.dialogFocus.delete(backdrop);
  if (previous && previous.isConnected && isDisplayed(previous)) previous.focus?.();
}

function trapTab(event, panel) {
  if (event.key !== 'Tab') return;
  const items = Array.from(panel.querySelectorAll(FOCUSABLE_CYCLE)).filter(isDisplayed);
  if (!items.length) {
    event.preventDefault();
    panel.focus?.();
    return;
  }
  const first = items[0];
  const last = items[items.length - 1];
  const active = doc().activeElement;
  if (event.shiftKey && (active === first || !panel.contains(active))) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (active === last || !panel.contains(active))) {
    event.preventDefault();
    first.focus();
  }
}

function closeDialogById(id) {
  const closer = layout.bindings?.closers?.[id];
  if (typeof closer === 'function') closer();
  else {
    const el = byId(id);
    if (el) el.hidden = true;
  }
}

export function installDialogBehaviour(root = doc()) {
  for (const backdrop of root.querySelectorAll('.modal-backdrop')) {
    const panel = backdrop.querySelector('.modal');
    if (!panel || backdrop.dataset.mrDialog === 'ready') continue;
    backdrop.dataset.mrDialog = 'ready';
    panel.setAttribute('role', 'dialog');
    panel.setAttribute('aria-modal', 'true');
    if (!panel.hasAttribute('tabindex')) panel.setAttribute('tabindex', '-1');
    const heading = panel.querySelector('h2');
    if (heading) {
      if (!heading.id) heading.id = `${backdrop.id || 'dialog'}Heading`;
      panel.setAttribute('aria-labelledby', heading.id);
    }
    panel.addEventListener('keydown', (event) => trapTab(event, panel));
    if (backdrop.id && !BACKDROP_KEEPS_OPEN.has(backdrop.id)) {
      backdrop.addEventListener('click', (event) => {
        if (event.target === backdrop) closeDialogById(backdrop.id);
      });
    }
    const view = root.defaultView || win();
    const Observer = view?.MutationObserver || globalThis.MutationObserver;
    if (Observer) {
      new Observer(() => {
        const open = !backdrop.hidden;
        if (open === (backdrop.dataset.mrOpen === 'true')) return;
        backdrop.dataset.mrOpen = String(open);
        if (open) onDialogShown(backdrop, panel);
        else onDialogHidden(backdrop);
        if (GLOBAL_CONTEXT_DIALOGS.includes(backdrop.id)) syncDrawers();
      }).observe(backdrop, { attributes: true, attributeFilter: ['hidden'] });
    }
    if (!backdrop.hidden) {
      backdrop.dataset.mrOpen = 'true';
      onDialogShown(backdrop, panel);
    }
  }
}

// Escape closes the topmost dialog of the fixed order; true when one was closed.
export function closeTopmostDialog() {
  const state = layout.bindings?.state || {};
  for (const id of ESCAPE_DIALOG_ORDER) {
    const el = byId(id);
    if (!isShown(el)) continue;
    if (id === 'updateModal' && state.updateInstalling) continue;
    if (id === 'settingsModal' && state.pttCapture) continue;
    if (id === 'voiceChannelPasswordModal') state.pendingVoicePasswordChannelId = 0;
    closeDialogById(id);
    return true;
  }
  return false;
}

// ---------------------------------------------------------------- start

function wireControls() {
  const d = doc();
  const w = win();
  const goHome = () => {
    closeModernDrawers();
    action('home')();
  };
  byId('mrBrandHome')?.addEventListener('click', goHome);
  byId('mrFriendsRail')?.addEventListener('click', goHome);
  byId('friendsHomeBtn')?.addEventListener('click', goHome);
  byId('mrRailSettings')?.addEventListener('click', () => action('settings')());
  byId('mrThemeButton')?.addEventListener('click', () => {
    applyAppearance({ ...layout.appearance, theme: layout.appearance.theme === 'dark' ? 'light' : 'dark' });
  });
  d.addEventListener('click', (event) => {
    const themeButton = event.target?.closest?.('[data-mr-theme]');
    if (themeButton) applyAppearance({ ...layout.appearance, theme: themeButton.getAttribute('data-mr-theme') });
    const filterButton = event.target?.closest?.('[data-mr-filter]');
    if (filterButton) setFriendsFilter(filterButton.getAttribute('data-mr-filter'));
  });
  byId('mrCompactToggle')?.addEventListener('change', (event) => {
    applyAppearance({ ...layout.appearance, compact: Boolean(event.target.checked) });
  });
  byId('mrConversations')?.addEventListener('click', (event) => {
    const button = event.target?.closest?.('[data-mr-conversation]');
    const id = Number(button?.getAttribute('data-mr-conversation'));
    if (!id) return;
    const friend = (layout.bindings.state.social?.friends || []).find((f) => Number(f.id) === id);
    if (!friend) return;
    closeModernDrawers();
    if (friend.isBot) action('profile')(id);
    else action('openDm')(id);
  });
  byId('mrVoicePromo')?.addEventListener('click', (event) => {
    const button = event.target?.closest?.('[data-mr-voice-channel]');
    const channelId = Number(button?.getAttribute('data-mr-voice-channel'));
    if (channelId) action('joinVoice')(channelId);
  });
  byId('chatMessages')?.addEventListener('click', (event) => {
    const button = event.target?.closest?.('[data-mr-welcome-voice]');
    const channelId = Number(button?.getAttribute('data-mr-welcome-voice'));
    if (channelId) action('joinVoice')(channelId);
  });
  byId('mrVoiceReturn')?.addEventListener('click', () => action('showVoice')(layout.bindings.state.activeVoiceChannel));
  byId('mrOpenSidebar')?.addEventListener('click', openSidebarDrawer);
  byId('mrMembersButton')?.addEventListener('click', toggleMembers);
  for (const id of ['mrDrawerBackdrop', 'mrCloseSidebar', 'mrCloseMembers']) {
    byId(id)?.addEventListener('click', closeModernDrawers);
  }
  d.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape') return;
    closeModernDrawers();
    hook('closeEmojiPicker')();
  });
  w?.addEventListener('resize', closeModernDrawers);
}

function placeFixedIcons() {
  const d = doc();
  applyIcons(d);
  const fixed = {
    mrFriendsRail: 'users', mrRailSettings: 'settings', mrOpenSidebar: 'menu', mrSearchButton: 'search',
    mrMembersButton: 'users', mrCloseSidebar: 'close', mrCloseMembers: 'close', leaveVoiceBtn: 'phone-off',
  };
  for (const [id, icon] of Object.entries(fixed)) {
    const el = byId(id);
    if (el && !el.querySelector('svg')) el.innerHTML = uiIcon(icon);
  }
  for (const id of MEDIA_BUTTONS) {
    const button = byId(id);
    if (!button || button.querySelector('.mr-media-icon')) continue;
    const span = d.createElement('span');
    span.className = 'mr-media-icon';
    span.setAttribute('data-mr-icon-current', MEDIA_ICONS[id]);
    span.innerHTML = uiIcon(MEDIA_ICONS[id]);
    button.insertBefore(span, button.firstChild);
    if (!button.getAttribute('aria-label')) button.setAttribute('aria-label', button.getAttribute('data-tooltip') || '');
  }
  setIconLabel(byId('inviteGuildMemberBtn'), 'user-plus', 'Пригласить');
  setIconLabel(byId('friendsHomeBtn'), 'users', 'Все друзья');
}

export function initModernUI(bindings) {
  layout.bindings = {
    ...bindings,
    hooks: bindings.hooks || {},
    actions: bindings.actions || {},
    closers: bindings.closers || {},
  };
  if (layout.installed) return;
  layout.installed = true;
  hook('initSettings')();
  placeFixedIcons();
  hook('setupComposer')();
  wireControls();
  const storage = layout.bindings.storage ?? safeLocalStorage();
  applyAppearance(readStoredAppearance(storage), { persist: false });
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
