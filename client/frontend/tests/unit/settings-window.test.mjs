// The paged settings window on the real markup: search, the admin page's visibility and the keyboard.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadIndexPage } from './page-fixture.mjs';
import { buildUi, createInitialState } from '../../core/shared.js';
import { uiIcon } from '../../icons.js';
import { initSettingsUI } from '../../settings-ui.js';
import { normalizeSearch, pageListMove, settingsVisibility } from '../../settings/pages.js';

function setup({ admin = false, without = '' } = {}) {
  const window = loadIndexPage();
  const doc = window.document;
  const ui = buildUi(doc);
  const state = createInitialState({});
  state.authenticated = true;
  state.account.isAdmin = admin;
  ui.adminSettingsSection.hidden = !admin;
  const adminLoads = [];
  const events = [];
  const bindings = {
    state, ui, uiIcon,
    loadAdminUsers: (silent) => adminLoads.push(silent),
    beforeOpen: () => events.push('before open'),
    beforeClose: () => events.push('before close'),
    openProfileModal: () => events.push('editor'),
    openSoundSettings: () => events.push('system sound'),
  };
  delete bindings[without];
  const settings = initSettingsUI(bindings);
  const search = doc.getElementById('mrSettingsSearch');
  const type = (text) => {
    search.value = text;
    search.dispatchEvent(new window.Event('input'));
  };
  const shownPanels = () => [...doc.querySelectorAll('.mr-settings-panel')].filter((p) => !p.hidden).map((p) => p.id);
  const shownSections = () => [...doc.querySelectorAll('.settings-section[data-settings-page]')]
    .filter((s) => !s.hidden && !s.classList.contains('mr-settings-filtered'))
    .map((s) => s.querySelector('.settings-section-title').textContent.trim());
  const navButtons = () => [...doc.querySelectorAll('.mr-settings-nav-btn')].filter((b) => !b.hidden);
  const key = (target, name) => target.dispatchEvent(new window.KeyboardEvent('keydown', { key: name, bubbles: true }));
  return { window, doc, ui, state, settings, search, type, shownPanels, shownSections, navButtons, key, adminLoads, events };
}

test('pages: only pages with controls get a button; the window opens on the voice page', () => {
  const t = setup();
  assert.deepEqual(t.navButtons().map((b) => b.textContent), ['Голос и устройства', 'Уведомления', 'Оформление', 'Аккаунт', 'Обновления']);
  t.settings.openSettingsModal();
  assert.equal(t.ui.settingsModal.hidden, false);
  assert.deepEqual(t.shownPanels(), ['mr-settings-voice']);
  assert.equal(t.doc.getElementById('mrSettingsTitle').textContent, 'Голос и устройства');
  assert.equal(t.doc.getElementById('mrSettingsDescription').textContent, 'Настройте микрофон и проверьте, как вас слышно.');
  assert.equal(t.navButtons()[0].getAttribute('aria-current'), 'page');
  assert.deepEqual(t.adminLoads, [], 'no administration list for an ordinary account');
});

test('search across pages: "тема" finds the appearance section, "ё" reads as "е", nothing shows the hint', () => {
  const t = setup();
  t.settings.openSettingsModal();
  t.type('  Тема ');
  assert.deepEqual(t.shownSections(), ['Оформление']);
  assert.equal(t.doc.getElementById('mrSettingsTitle').textContent, 'Результаты поиска');
  assert.equal(t.doc.getElementById('mrSettingsDescription').textContent, 'Настройки по запросу «Тема»');
  assert.equal(t.navButtons().some((b) => b.hasAttribute('aria-current')), false, 'no page is current while searching');

  t.type('тёмная');
  assert.deepEqual(t.shownSections(), ['Оформление']);
  t.type('звук выхода');
  assert.deepEqual(t.shownSections(), ['Звуки уведомлений'], 'every word must occur');
  t.type('никнейм');
  assert.deepEqual(t.shownSections(), ['Аккаунт']);

  t.type('микрофон');
  assert.deepEqual(t.shownSections(), ['Устройства', 'Микрофон']);
  t.type('клавиша');
  assert.deepEqual(t.shownSections(), ['Push-to-Talk']);
  t.type('шумоподавление ЁЁЁ');
  assert.deepEqual(t.shownSections(), []);
  assert.deepEqual(t.shownPanels(), []);
  assert.equal(t.doc.getElementById('mrSettingsEmpty').hidden, false);
  assert.equal(t.doc.getElementById('mrSettingsEmpty').textContent, 'Ничего не найдено. Попробуйте «микрофон», «клавиша» или «тема».');

  // Opening again clears the search and keeps the page.
  t.settings.closeSettingsModal();
  t.settings.openSettingsModal();
  assert.equal(t.search.value, '');
  assert.deepEqual(t.shownPanels(), ['mr-settings-voice']);
});

test('the administration page: never reached without the right, and left when the right goes', () => {
  const t = setup();
  t.settings.openSettingsModal();
  t.type('администрирование');
  assert.deepEqual(t.shownSections(), []);
  t.type('');
  const buttons = t.navButtons();
  buttons.at(-1).focus();
  t.key(buttons.at(-1), 'ArrowDown');
  assert.equal(t.doc.activeElement, buttons[0], 'wraps past the hidden admin page');

  const admin = setup({ admin: true });
  admin.settings.openSettingsModal();
  assert.deepEqual(admin.adminLoads, [true], 'quiet load on opening');
  assert.equal(admin.navButtons().at(-1).textContent, 'Администрирование');
  admin.navButtons().at(-1).click();
  assert.deepEqual(admin.shownPanels(), ['mr-settings-admin']);
  admin.ui.adminSettingsSection.hidden = true;
  admin.settings.renderSettings();
  assert.deepEqual(admin.shownPanels(), ['mr-settings-voice']);
  assert.equal(admin.doc.getElementById('mrSettingsTitle').textContent, 'Голос и устройства');
});

test('keyboard: arrows, Home and End move and activate; "/" focuses the search outside fields', () => {
  const t = setup();
  t.settings.openSettingsModal();
  const buttons = t.navButtons();
  buttons[0].focus();
  const steps = [['ArrowDown', 1], ['ArrowDown', 2], ['End', 4], ['ArrowDown', 0], ['ArrowUp', 4], ['Home', 0]];
  for (const [name, index] of steps) {
    t.key(t.doc.activeElement, name);
    assert.equal(t.doc.activeElement, buttons[index], name);
    assert.equal(buttons[index].getAttribute('aria-current'), 'page');
  }
  t.key(buttons[0], '/');
  assert.equal(t.doc.activeElement, t.search);
  const volume = t.ui.notificationVolume;
  volume.focus();
  t.key(volume, '/');
  assert.equal(t.doc.activeElement, volume, 'a field keeps "/" for itself');
});

test('search rules as a table', () => {
  assert.equal(normalizeSearch('  ЁЛКА Тёмная '), 'елка темная');
  const sections = [{ page: 'voice', text: 'Устройства' }, { page: 'admin', text: 'Администрирование' }];
  const view = (search, adminVisible, active = 'voice') => settingsVisibility(sections, { active, search, adminVisible, pagesWithButtons: ['voice', 'admin'] });
  assert.deepEqual(view('', false, 'admin').active, 'voice');
  assert.deepEqual(view('админ', false).sectionShown, [false, false]);
  assert.deepEqual(view('админ', true).sectionShown, [false, true]);
  assert.equal(view('нет такого', true).empty, true);
  assert.deepEqual([pageListMove('ArrowUp', 0, 4), pageListMove('ArrowDown', 3, 4), pageListMove('Tab', 1, 4)], [3, 0, -1]);
});

test('opening draws its blocks first, closing stops what lives only while open; the account and sound buttons hand over', () => {
  const t = setup();
  t.settings.openSettingsModal();
  assert.deepEqual(t.events, ['before open']);
  t.ui.doneSettingsBtn.click();
  assert.equal(t.ui.settingsModal.hidden, true);
  t.settings.openSettingsModal();
  t.ui.settingsEditProfileBtn.click();
  assert.equal(t.ui.settingsModal.hidden, true, 'the editor takes the place of the window');
  t.ui.openWindowsCommunicationsBtn.click();
  assert.deepEqual(t.events, ['before open', 'before close', 'before open', 'before close', 'editor', 'system sound']);
});

test('a missing binding stops the start with its name', () => {
  const required = ['state', 'ui', 'uiIcon', 'beforeOpen', 'loadAdminUsers', 'beforeClose', 'openProfileModal', 'openSoundSettings'];
  for (const name of required) {
    assert.throws(() => setup({ without: name }), { name: 'TypeError', message: `Murmelo settings window needs ${name}` }, name);
  }
});
