// Line icons on a 24×24 grid, drawn in the current text colour.
// The markup is static: no caller-supplied text ever reaches it.

const ICON_BODIES = {
  heart: '<path d="M12 20s-7.5-4.6-7.5-10.1A4.2 4.2 0 0 1 12 7.6a4.2 4.2 0 0 1 7.5 2.3C19.5 15.4 12 20 12 20z"/>',
  share: '<path d="M12 14V3.5"/><path d="M8 7.5 12 3.5l4 4"/><path d="M8.5 10H6a1.5 1.5 0 0 0-1.5 1.5v7A1.5 1.5 0 0 0 6 20h12a1.5 1.5 0 0 0 1.5-1.5v-7A1.5 1.5 0 0 0 18 10h-2.5"/>',
  feed: '<rect x="3.5" y="4" width="17" height="16" rx="3"/><rect x="6.5" y="7" width="4.5" height="4.5" rx="1"/><path d="M13.5 8h4M13.5 10.5h3M6.5 14.5h11M6.5 17h7"/>',
  sliders: '<path d="M4 6.5h16M4 12h16M4 17.5h16"/><circle cx="9" cy="6.5" r="2" style="fill: var(--mr-sidebar, #15171b)"/><circle cx="15.5" cy="12" r="2" style="fill: var(--mr-sidebar, #15171b)"/><circle cx="7.5" cy="17.5" r="2" style="fill: var(--mr-sidebar, #15171b)"/>',
  bell: '<path d="M6.5 16.5V11a5.5 5.5 0 0 1 11 0v5.5l1.5 1.5H5z"/><path d="M10.2 20.2a2 2 0 0 0 3.6 0"/>',
  camera: '<rect x="3" y="6.5" width="12.5" height="11" rx="2.5"/><path d="m15.5 10.5 5-3v9l-5-3"/>',
  keyboard: '<rect x="2.5" y="6" width="19" height="12" rx="2.5"/><path d="M6 9.5h.01M9.3 9.5h.01M12.6 9.5h.01M15.9 9.5h.01M18 9.5h.01M6.5 12.5h.01M10 12.5h.01M14 12.5h.01M17.5 12.5h.01M8 15.3h8"/>',
  hash: '<path d="M9.5 4 7.5 20M16.5 4l-2 16M4.5 9h15.5M4 15h15.5"/>',
  users: '<circle cx="9" cy="8.5" r="3.3"/><path d="M3 19.5c.4-3.2 2.8-5.2 6-5.2s5.6 2 6 5.2"/><path d="M15.2 5.6a3.2 3.2 0 0 1 0 6"/><path d="M17.3 14.6c2 .6 3.3 2.4 3.7 4.9"/>',
  'user-plus': '<circle cx="10" cy="8.5" r="3.4"/><path d="M3.5 19.5c.4-3.3 3-5.3 6.5-5.3 1.5 0 2.9.4 4 1.1"/><path d="M18.5 13.5v6M15.5 16.5h6"/>',
  orbit: '<circle cx="12" cy="12" r="4.2"/><ellipse cx="12" cy="12" rx="9.8" ry="3.9" transform="rotate(-20 12 12)"/><circle cx="21.2" cy="8.7" r="1.3" fill="currentColor"/>',
  moon: '<path d="M19.5 14.6A7.8 7.8 0 0 1 9.4 4.5a7.8 7.8 0 1 0 10.1 10.1z"/>',
  sun: '<circle cx="12" cy="12" r="4"/><path d="M12 2.8v2.1M12 19.1v2.1M2.8 12h2.1M19.1 12h2.1M5.5 5.5 7 7M17 17l1.5 1.5M5.5 18.5 7 17M17 7l1.5-1.5"/>',
  plus: '<path d="M12 5v14M5 12h14"/>',
  'plus-circle': '<circle cx="12" cy="12" r="8.5"/><path d="M12 8.2v7.6M8.2 12h7.6"/>',
  info: '<circle cx="12" cy="12" r="8.5"/><path d="M12 11v5.2"/><path d="M12 7.8h.01"/>',
  close: '<path d="M6 6l12 12M18 6 6 18"/>',
  'arrow-up-right': '<path d="M7 17 17 7"/><path d="M8.5 7H17v8.5"/>',
  'arrow-right': '<path d="M4.5 12h15"/><path d="m13.5 6 6 6-6 6"/>',
  'arrow-up': '<path d="M12 19.5v-15"/><path d="m6 10.5 6-6 6 6"/>',
  headphones: '<path d="M4 15v-3a8 8 0 0 1 16 0v3"/><rect x="3.5" y="14" width="4" height="6" rx="1.6"/><rect x="16.5" y="14" width="4" height="6" rx="1.6"/>',
  audio: '<path d="M4 10v4M8 6.5v11M12 4v16M16 8v8M20 10.5v3"/>',
  mic: '<rect x="9" y="3.5" width="6" height="11" rx="3"/><path d="M5.5 11.5a6.5 6.5 0 0 0 13 0"/><path d="M12 18v2.5"/>',
  'mic-off': '<path d="M15 10V6.5a3 3 0 0 0-5.6-1.5"/><path d="M9 9.5v2a3 3 0 0 0 4.6 2.5"/><path d="M5.5 11.5a6.5 6.5 0 0 0 10.6 5M18.4 13.2a6.5 6.5 0 0 0 .1-1.7"/><path d="M12 18v2.5"/><path d="M4 4l16 16"/>',
  volume: '<path d="M4 9.5h3.5L12 5.5v13l-4.5-4H4z"/><path d="M15.5 9.3a4 4 0 0 1 0 5.4"/><path d="M18 6.8a7.5 7.5 0 0 1 0 10.4"/>',
  settings: '<circle cx="12" cy="12" r="3"/><path d="M12 2.8l1.6 2.4 2.8-.6.6 2.8 2.4 1.6-1.4 2.5 1.4 2.5-2.4 1.6-.6 2.8-2.8-.6L12 21.2l-1.6-2.4-2.8.6-.6-2.8-2.4-1.6L6 12.5 4.6 10l2.4-1.6.6-2.8 2.8.6z"/>',
  search: '<circle cx="10.5" cy="10.5" r="6"/><path d="m15 15 5 5"/>',
  smile: '<circle cx="12" cy="12" r="8.5"/><path d="M8.5 14a4.2 4.2 0 0 0 7 0"/><path d="M9 9.5h.01M15 9.5h.01"/>',
  'phone-off': '<path d="M3.5 14.2c4.8-4.4 12.2-4.4 17 0l-1.3 2.6-3.6-.9-.5-2.3a10 10 0 0 0-6.2 0l-.5 2.3-3.6.9z"/>',
  menu: '<path d="M4 6.5h16M4 12h16M4 17.5h16"/>',
  reply: '<path d="M9.5 6 4 11.5 9.5 17"/><path d="M4.5 11.5H14a6 6 0 0 1 6 6v1"/>',
  message: '<path d="M5.5 4.5h13a2 2 0 0 1 2 2v8.5a2 2 0 0 1-2 2H10l-4.5 3.5V17h0a2 2 0 0 1-2-2V6.5a2 2 0 0 1 2-2z"/>',
  monitor: '<rect x="3" y="4.5" width="18" height="12" rx="2"/><path d="M12 16.5v3.5M8 20h8"/>',
  music: '<path d="M9 17.5V5.5l11-2v12"/><circle cx="6.5" cy="17.5" r="2.5"/><circle cx="17.5" cy="15.5" r="2.5"/>',
  copy: '<rect x="8.5" y="8.5" width="11.5" height="11.5" rx="2.2"/><path d="M15.5 8.5V6a2 2 0 0 0-2-2H6a2 2 0 0 0-2 2v7.5a2 2 0 0 0 2 2h2.5"/>',
  check: '<path d="m5 12.5 4.5 4.5L19 7.5"/>',
  lock: '<rect x="5" y="10.5" width="14" height="10" rx="2.2"/><path d="M8.5 10.5V7.5a3.5 3.5 0 0 1 7 0v3"/><path d="M12 14.5v2.5"/>',
};

export const ICON_NAMES = Object.freeze(Object.keys(ICON_BODIES));

export function hasIcon(name) {
  return Object.prototype.hasOwnProperty.call(ICON_BODIES, name);
}

// Unknown names draw "#", so a typo never leaves a blank button.
export function uiIcon(name) {
  const body = hasIcon(name) ? ICON_BODIES[name] : ICON_BODIES.hash;
  const shown = hasIcon(name) ? name : 'hash';
  return `<svg class="mr-icon" data-icon="${shown}" viewBox="0 0 24 24" width="20" height="20" fill="none" stroke="currentColor" stroke-width="1.65" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true" focusable="false">${body}</svg>`;
}

// Every element marked data-mr-icon gets its icon as content.
export function applyIcons(root) {
  if (!root?.querySelectorAll) return;
  for (const el of root.querySelectorAll('[data-mr-icon]')) {
    el.innerHTML = uiIcon(el.getAttribute('data-mr-icon'));
  }
}

// An icon followed by a text label, for buttons whose content is set in code.
export function setIconLabel(el, iconName, text) {
  if (!el) return;
  el.innerHTML = `${uiIcon(iconName)}<span class="mr-icon-label"></span>`;
  el.querySelector('.mr-icon-label').textContent = text;
}
