// The layout's own controls: fixed icons, the media buttons' mirrored state and the click wiring of
// the rail, drawers, theme, filters and conversation list.

import { uiIcon, applyIcons, setIconLabel } from '../icons.js';
import { layout, doc, win, byId, action, hook } from './context.js';
import { applyAppearance } from './appearance.js';
import { closeModernDrawers, openSidebarDrawer, toggleMembers } from './drawers.js';
import { setFriendsFilter } from './home.js';

const MEDIA_BUTTONS = ['muteBtn', 'deafenBtn', 'cameraBtn', 'shareScreenBtn', 'pttBtn'];
const MEDIA_ICONS = { muteBtn: 'mic', deafenBtn: 'headphones', cameraBtn: 'camera', shareScreenBtn: 'monitor', pttBtn: 'keyboard' };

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

export function wireControls() {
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

export function placeFixedIcons() {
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
