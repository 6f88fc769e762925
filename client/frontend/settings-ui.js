// The settings window: turns the plain dialog into a paged window with a search across all pages,
// and opens and closes it. The sections come from the page markup, each naming its page; a page
// without sections gets no button.

import {
  DEFAULT_SETTINGS_PAGE, SETTINGS_PAGES, pageByKey, pageListMove, settingsHeading, settingsVisibility,
} from './settings/pages.js';
import { createElement as create } from './utils/dom.js';

const FILTERED_CLASS = 'mr-settings-filtered';
const TEXT_ENTRY = 'input, textarea, select, [contenteditable=""], [contenteditable="true"]';

// What initSettingsUI needs; it throws naming the ones missing.
const SETTINGS_UI_BINDINGS = Object.freeze([
  'state', 'ui', 'uiIcon', 'beforeOpen', 'loadAdminUsers', 'beforeClose', 'openProfileModal', 'openSoundSettings',
]);

// The text a reader sees: hidden parts are left out.
function visibleText(node) {
  if (node.nodeType === 3) return node.nodeValue;
  if (node.nodeType !== 1 || node.hidden) return '';
  let text = '';
  for (const child of node.childNodes) text += ` ${visibleText(child)}`;
  return text;
}

function buildSearchBox(doc, uiIcon) {
  const search = create(doc, 'input', {
    id: 'mrSettingsSearch', type: 'search', placeholder: 'Найти настройку', 'aria-label': 'Поиск настроек', autocomplete: 'off', spellcheck: 'false',
  });
  const searchBox = create(doc, 'label', { className: 'mr-settings-search' }, [
    create(doc, 'span', { className: 'mr-settings-search-icon', 'aria-hidden': 'true' }),
    search,
    create(doc, 'kbd', { className: 'mr-settings-key-hint', text: '/', 'aria-hidden': 'true' }),
  ]);
  searchBox.firstChild.innerHTML = uiIcon('search');
  return { search, searchBox };
}

// One button and one panel per page that has sections.
function buildPageList(doc, uiIcon, usedPages) {
  const nav = create(doc, 'nav', { className: 'mr-settings-nav', 'aria-label': 'Разделы настроек' });
  const buttons = new Map();
  const panels = new Map();
  for (const page of usedPages) {
    const button = create(doc, 'button', {
      type: 'button', id: `mrSettingsTab-${page.key}`, className: 'mr-settings-nav-btn', 'data-settings-target': page.key, 'aria-controls': `mr-settings-${page.key}`,
    }, [create(doc, 'span', { className: 'mr-settings-nav-icon', 'aria-hidden': 'true' }), create(doc, 'span', { text: page.name })]);
    button.firstChild.innerHTML = uiIcon(page.icon);
    buttons.set(page.key, button);
    nav.append(button);
    const panel = create(doc, 'section', {
      id: `mr-settings-${page.key}`, className: 'mr-settings-panel', role: 'region', 'aria-labelledby': button.id,
    });
    panels.set(page.key, panel);
  }
  return { nav, buttons, panels };
}

function buildBrand(doc) {
  return create(doc, 'div', { className: 'mr-settings-brand' }, [
    create(doc, 'img', { src: 'assets/app-icon.png', alt: '', width: '28', height: '28' }),
    create(doc, 'span', { className: 'mr-settings-brand-name', text: 'murmelo' }),
    create(doc, 'span', { className: 'mr-settings-brand-line', text: 'меньше шума. больше вас.' }),
  ]);
}

// Page area: heading, one panel per page, the empty-state line.
function buildContent(doc, panels) {
  const title = create(doc, 'h3', { id: 'mrSettingsTitle', className: 'mr-settings-title' });
  const description = create(doc, 'p', { id: 'mrSettingsDescription', className: 'mr-settings-description' });
  const empty = create(doc, 'p', {
    id: 'mrSettingsEmpty', className: 'mr-settings-empty', text: 'Ничего не найдено. Попробуйте «микрофон», «клавиша» или «тема».',
  });
  const content = create(doc, 'div', { id: 'mrSettingsContent', className: 'mr-settings-content' }, [
    create(doc, 'div', { className: 'mr-settings-heading' }, [create(doc, 'div', { className: 'mr-eyebrow', text: 'ВАШЕ ПРОСТРАНСТВО' }), title, description]),
    ...panels.values(),
    empty,
  ]);
  return { content, title, description, empty };
}

// Each section moves into its page's panel, its heading marked with the page's icon.
function moveSectionsIntoPanels(doc, uiIcon, sections, panels) {
  for (const section of sections) {
    const key = section.getAttribute('data-settings-page');
    const heading = section.querySelector('.settings-section-title');
    if (heading && !heading.querySelector('.settings-section-icon')) {
      const icon = create(doc, 'span', { className: 'settings-section-icon', 'aria-hidden': 'true' });
      icon.innerHTML = uiIcon(pageByKey(key).icon);
      heading.prepend(icon);
    }
    panels.get(key).append(section);
  }
}

/** Turns the dialog's panel into the paged window; returns the parts that change later. */
function buildSettingsWindow(modal, uiIcon) {
  const doc = modal.ownerDocument;
  const sections = [...modal.querySelectorAll('[data-settings-page]')]
    .filter((section) => pageByKey(section.getAttribute('data-settings-page')));
  const usedPages = SETTINGS_PAGES.filter((page) => sections.some((s) => s.getAttribute('data-settings-page') === page.key));
  const { search, searchBox } = buildSearchBox(doc, uiIcon);
  const { nav, buttons, panels } = buildPageList(doc, uiIcon, usedPages);
  const sidebar = create(doc, 'aside', { className: 'mr-settings-sidebar' }, [searchBox, nav, buildBrand(doc)]);
  const { content, title, description, empty } = buildContent(doc, panels);
  moveSectionsIntoPanels(doc, uiIcon, sections, panels);
  const body = create(doc, 'div', { className: 'mr-settings-body' }, [sidebar, content]);
  modal.insertBefore(body, modal.querySelector('.mr-settings-footer'));
  modal.classList.add('mr-settings-window');
  return { sections, search, nav, buttons, panels, content, title, description, empty };
}

/** Shows the active page or the search results; returns the page that is active after it. */
function renderWindow(view, active, adminVisible) {
  const { sections, search, buttons, panels } = view;
  const searching = Boolean(search.value.trim());
  const shown = settingsVisibility(
    sections.map((section) => ({ page: section.getAttribute('data-settings-page'), text: visibleText(section) })),
    { active, search: search.value, adminVisible, pagesWithButtons: [...buttons.keys()] },
  );
  const heading = settingsHeading(shown.active, search.value);
  view.title.textContent = heading.title;
  view.description.textContent = heading.description;
  for (const [key, button] of buttons) {
    button.hidden = key === 'admin' && !adminVisible;
    const current = !searching && key === shown.active;
    button.classList.toggle('active', current);
    if (current) button.setAttribute('aria-current', 'page');
    else button.removeAttribute('aria-current');
  }
  sections.forEach((section, i) => section.classList.toggle(FILTERED_CLASS, !shown.sectionShown[i]));
  for (const [key, panel] of panels) panel.hidden = !shown.pageShown[key];
  view.empty.hidden = !shown.empty;
  return shown.active;
}

// The page list moves with the arrow, Home and End keys; "/" outside a text field goes to the search.
function wireKeyboard(view, modal, activatePage) {
  const { nav, buttons, search } = view;
  nav.addEventListener('keydown', (event) => {
    const shown = [...buttons.values()].filter((b) => !b.hidden);
    const index = shown.indexOf(event.target?.closest?.('[data-settings-target]'));
    if (index < 0) return;
    const next = pageListMove(event.key, index, shown.length);
    if (next < 0) return;
    event.preventDefault();
    shown[next].focus();
    activatePage(shown[next].getAttribute('data-settings-target'));
  });
  modal.addEventListener('keydown', (event) => {
    if (event.key !== '/' || event.ctrlKey || event.metaKey || event.altKey) return;
    if (event.target?.closest?.(TEXT_ENTRY)) return;
    event.preventDefault();
    search.focus();
  });
}

/**
 * @param {object} bindings
 * @param {object} bindings.state
 * @param {object} bindings.ui
 * @param {(name: string) => string} bindings.uiIcon
 * @param {() => void} bindings.beforeOpen re-renders the blocks shown in the window
 * @param {(silent: boolean) => void} bindings.loadAdminUsers
 * @param {() => void} bindings.beforeClose stops what only lives while the window is open (the microphone test)
 * @param {() => void} bindings.openProfileModal
 * @param {() => void} bindings.openSoundSettings
 */
export function initSettingsUI(bindings) {
  const missing = SETTINGS_UI_BINDINGS.filter((name) => bindings?.[name] === undefined);
  if (missing.length) throw new TypeError(`Murmelo settings window needs ${missing.join(', ')}`);
  const { state, ui, uiIcon } = bindings;
  const backdrop = ui.settingsModal;
  const modal = backdrop?.querySelector('.modal');
  if (!modal) return null;
  const view = buildSettingsWindow(modal, uiIcon);
  let active = DEFAULT_SETTINGS_PAGE;

  const adminVisible = () => Boolean(ui.adminSettingsSection && !ui.adminSettingsSection.hidden);

  function renderSettings() {
    active = renderWindow(view, active, adminVisible());
  }

  function scrollToTop() {
    view.content.scrollTop = 0;
  }

  function activatePage(key) {
    if (!view.buttons.has(key)) return;
    active = key;
    view.search.value = '';
    renderSettings();
    scrollToTop();
  }

  function openSettingsModal() {
    bindings.beforeOpen();
    backdrop.hidden = false;
    view.search.value = '';
    renderSettings();
    scrollToTop();
    if (state.authenticated && state.account?.isAdmin) bindings.loadAdminUsers(true);
  }

  function closeSettingsModal() {
    bindings.beforeClose();
    backdrop.hidden = true;
  }

  view.nav.addEventListener('click', (event) => {
    const key = event.target?.closest?.('[data-settings-target]')?.getAttribute('data-settings-target');
    if (key) activatePage(key);
  });
  view.search.addEventListener('input', () => {
    renderSettings();
    scrollToTop();
  });
  wireKeyboard(view, modal, activatePage);
  ui.closeSettingsBtn?.addEventListener('click', closeSettingsModal);
  ui.doneSettingsBtn?.addEventListener('click', closeSettingsModal);
  ui.settingsEditProfileBtn?.addEventListener('click', () => {
    closeSettingsModal();
    bindings.openProfileModal();
  });
  ui.openWindowsCommunicationsBtn?.addEventListener('click', () => bindings.openSoundSettings());

  renderSettings();
  return { openSettingsModal, closeSettingsModal, renderSettings, activatePage };
}
