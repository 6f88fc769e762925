// Shared by the modern layout's submodules: the layout's own values and its bindings, and the small
// lookups every part needs.

export const layout = {
  bindings: null,
  friendsFilter: 'all',
  appearance: { theme: 'dark', compact: false },
  dialogFocus: new WeakMap(),
  installed: false,
};

export function doc() {
  return layout.bindings?.document || globalThis.document;
}

export function win() {
  return doc()?.defaultView || globalThis.window;
}

// What the layout asks of the page's features while it draws, and what its controls do. The layout
// takes every one at start (`initModernUI`); features not built yet are handed in as operations.
export const LAYOUT_HOOKS = Object.freeze([
  'initSettings', 'setupComposer', 'replyContext', 'videoContext', 'viewHeader', 'theatreMode', 'renderGuildChannels',
  'renderRightPeople', 'renderMusicBot', 'applyGuildAppearance', 'closeMessageSearch', 'tintOwnAvatar', 'voicePreview',
  'community', 'compact', 'closeEmojiPicker', 'saveSettings',
]);
export const LAYOUT_ACTIONS = Object.freeze(['home', 'settings', 'openDm', 'profile', 'joinVoice', 'showVoice']);

function bound(kind, name) {
  const fn = layout.bindings?.[kind]?.[name];
  if (typeof fn !== 'function') throw new TypeError(`Murmelo layout has no ${kind === 'hooks' ? 'hook' : 'action'} "${name}"`);
  return fn;
}

/** A hook the layout was started with. */
export function hook(name) {
  return bound('hooks', name);
}

/** An action the layout was started with. */
export function action(name) {
  return bound('actions', name);
}

export function byId(id) {
  return layout.bindings?.ui?.[id] || doc()?.getElementById(id) || null;
}

export function isShown(el) {
  return Boolean(el && !el.hidden);
}

export function safeLocalStorage() {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}
