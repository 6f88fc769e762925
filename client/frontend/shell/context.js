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

/** A hook binding by name, or a function that does nothing. */
export function hook(name) {
  const fn = layout.bindings?.hooks?.[name];
  return typeof fn === 'function' ? fn : () => {};
}

/** An action binding by name, or a function that does nothing. */
export function action(name) {
  const fn = layout.bindings?.actions?.[name];
  return typeof fn === 'function' ? fn : () => {};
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
