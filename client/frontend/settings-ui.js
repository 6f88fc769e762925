// The settings window: turns the plain dialog into a paged window with a search across all pages,
// and opens and closes it. The sections come from the page markup, each naming its page; a page
// without sections gets no button.

import {
  DEFAULT_SETTINGS_PAGE, SETTINGS_PAGES, pageByKey, pageListMove, settingsHeading, settingsVisibility,
} from './settings/pages.js';
import { createElement as create } from './utils/dom.js';

const FILTERED_CLASS = 'mr-settings-filtered';
const TEXT_ENTRY = 'input, textarea, select, [contenteditable=""], [contenteditable="true"]';

// The text a reader sees: hidden parts are left out.
function visibleText(node) {
  if (node.nodeType === 3) return node.nodeValue;
  if (node.nodeType !== 1 || node.hidden) return '';
  let text = '';
  for (const child of node.childNodes) text += ` ${visibleText(child)}`;
  return text;
}

/**
 * @param {object} bindings
 * @param {object} bindings.state
 * @param {object} bindings.ui
 * @param {(name: string) => string} bindings.uiIcon
 * @param {() => void} [bindings.beforeOpen] re-renders the blocks shown in the window
 * @param {(silent: boolean) => void} [bindings.loadAdminUsers]
 * @param {() => void} [bindings.beforeClose] stops what only lives while the window is open (the microphone test)
 * @param {() => void} [bindings.openProfileModal]
 * @param {() => void} [bindings.openSoundSettings]
 */
export function initSettingsUI(bindings) {
  const { state, ui, uiIcon } = bindings;
  const backdrop = ui.settingsModal;
  const modal = backdrop?.querySelector('.modal');
  if (!modal) return null;
  const doc = modal.ownerDocument;
  let active = DEFAULT_SETTINGS_PAGE;

  const sections = [...modal.querySelectorAll('[data-settings-page]')]
    .filter((section) => pageByKey(section.getAttribute('data-settings-page')));
  const usedPages = SETTINGS_PAGES.filter((page) => sections.some((s) => s.getAttribute('data-settings-page') === page.key));

  // Sidebar: search, page list, brand.
  const search = create(doc, 'input', {
    id: 'mrSettingsSearch', type: 'search', placeholder: 'Найти настройку', 'aria-label': 'Поиск настроек', autocomplete: 'off', spellcheck: 'false',
  });
  const searchBox = create(doc, 'label', { className: 'mr-settings-search' }, [
    create(doc, 'span', { className: 'mr-settings-search-icon', 'aria-hidden': 'true' }),
    search,
    create(doc, 'kbd', { className: 'mr-settings-key-hint', text: '/', 'aria-hidden': 'true' }),
  ]);
  searchBox.firstChild.innerHTML = uiIcon('search');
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
  const brand = create(doc, 'div', { className: 'mr-settings-brand' }, [
    create(doc, 'img', { src: 'assets/app-icon.png', alt: '', width: '28', height: '28' }),
    create(doc, 'span', { className: 'mr-settings-brand-name', text: 'murmelo' }),
    create(doc, 'span', { className: 'mr-settings-brand-line', text: 'меньше шума. больше вас.' }),
  ]);
  const sidebar = create(doc, 'aside', { className: 'mr-settings-sidebar' }, [searchBox, nav, brand]);

  // Page area: heading, one panel per page, the empty-state line.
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
  const body = create(doc, 'div', { className: 'mr-settings-body' }, [sidebar, content]);
  const footer = modal.querySelector('.mr-settings-footer');
  modal.insertBefore(body, footer);
  modal.classList.add('mr-settings-window');

  const adminVisible = () => Boolean(ui.adminSettingsSection && !ui.adminSettingsSection.hidden);

  function renderSettings() {
    const searching = Boolean(search.value.trim());
    const view = settingsVisibility(
      sections.map((section) => ({ page: section.getAttribute('data-settings-page'), text: visibleText(section) })),
      { active, search: search.value, adminVisible: adminVisible(), pagesWithButtons: [...buttons.keys()] },
    );
    active = view.active;
    const heading = settingsHeading(active, search.value);
    title.textContent = heading.title;
    description.textContent = heading.description;
    for (const [key, button] of buttons) {
      button.hidden = key === 'admin' && !adminVisible();
      const current = !searching && key === active;
      button.classList.toggle('active', current);
      if (current) button.setAttribute('aria-current', 'page');
      else button.removeAttribute('aria-current');
    }
    sections.forEach((section, i) => section.classList.toggle(FILTERED_CLASS, !view.sectionShown[i]));
    for (const [key, panel] of panels) panel.hidden = !view.pageShown[key];
    empty.hidden = !view.empty;
  }

  function scrollToTop() {
    content.scrollTop = 0;
  }

  function activatePage(key) {
    if (!buttons.has(key)) return;
    active = key;
    search.value = '';
    renderSettings();
    scrollToTop();
  }

  function openSettingsModal() {
    bindings.beforeOpen?.();
    backdrop.hidden = false;
    search.value = '';
    renderSettings();
    scrollToTop();
    if (state.authenticated && state.account?.isAdmin) bindings.loadAdminUsers?.(true);
  }

  function closeSettingsModal() {
    bindings.beforeClose?.();
    backdrop.hidden = true;
  }

  nav.addEventListener('click', (event) => {
    const key = event.target?.closest?.('[data-settings-target]')?.getAttribute('data-settings-target');
    if (key) activatePage(key);
  });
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
  search.addEventListener('input', () => {
    renderSettings();
    scrollToTop();
  });
  modal.addEventListener('keydown', (event) => {
    if (event.key !== '/' || event.ctrlKey || event.metaKey || event.altKey) return;
    if (event.target?.closest?.(TEXT_ENTRY)) return;
    event.preventDefault();
    search.focus();
  });
  ui.closeSettingsBtn?.addEventListener('click', closeSettingsModal);
  ui.doneSettingsBtn?.addEventListener('click', closeSettingsModal);
  ui.settingsEditProfileBtn?.addEventListener('click', () => {
    closeSettingsModal();
    bindings.openProfileModal?.();
  });
  ui.openWindowsCommunicationsBtn?.addEventListener('click', () => bindings.openSoundSettings?.());

  renderSettings();
  return { openSettingsModal, closeSettingsModal, renderSettings, activatePage };
}
