// The appearance preference (theme and compact mode): read, applied to the document and stored.

import { uiIcon } from '../icons.js';
import { layout, doc, byId, safeLocalStorage } from './context.js';

export const APPEARANCE_STORAGE_KEY = 'murmeloAppearance';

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

export function readStoredAppearance(storage) {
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

export function currentAppearance() {
  return { ...layout.appearance };
}
