import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { loadIndexPage, FRONTEND_DIR, recordingBindings } from './page-fixture.mjs';
import { LAYOUT_HOOKS, LAYOUT_ACTIONS } from '../../shell/context.js';
import { buildUi, createInitialState } from '../../core/shared.js';
import {
  initModernUI, resetModernUIForTests, parseAppearance, applyAppearance, APPEARANCE_STORAGE_KEY,
} from '../../modern-ui.js';

beforeEach(() => resetModernUIForTests());

function setup(storage) {
  const window = loadIndexPage();
  // The appearance section of the settings window holds the theme buttons and the compact box.
  initModernUI({
    state: createInitialState({}), ui: buildUi(window.document), document: window.document, storage,
    hooks: recordingBindings(LAYOUT_HOOKS), actions: recordingBindings(LAYOUT_ACTIONS),
  });
  const doc = window.document;
  return {
    window,
    doc,
    theme: () => doc.documentElement.getAttribute('data-theme'),
    compact: () => doc.body.classList.contains('mr-compact'),
    themeIcon: () => doc.getElementById('mrThemeButton').querySelector('svg').getAttribute('data-icon'),
    pressed: () => [...doc.querySelectorAll('[data-mr-theme]')].map((b) => b.getAttribute('aria-pressed')),
  };
}

function memoryStorage(initial) {
  const map = new Map(initial === undefined ? [] : [[APPEARANCE_STORAGE_KEY, initial]]);
  return { map, getItem: (k) => (map.has(k) ? map.get(k) : null), setItem: (k, v) => map.set(k, String(v)) };
}

test('stored preference parsing: anything but light is dark, compact only when truthy', () => {
  const cases = [
    [null, { theme: 'dark', compact: false }],
    ['', { theme: 'dark', compact: false }],
    ['{not json', { theme: 'dark', compact: false }],
    ['"light"', { theme: 'dark', compact: false }],
    ['[]', { theme: 'dark', compact: false }],
    ['{"theme":"light"}', { theme: 'light', compact: false }],
    ['{"theme":"LIGHT","compact":1}', { theme: 'dark', compact: true }],
    ['{"theme":"solarized","compact":"yes"}', { theme: 'dark', compact: true }],
    ['{"theme":"light","compact":0}', { theme: 'light', compact: false }],
  ];
  for (const [text, expected] of cases) assert.deepEqual(parseAppearance(text), expected, String(text));
});

test('start-up applies the stored preference and writes it back in its normal form', () => {
  const storage = memoryStorage('{"theme":"light","compact":1,"old":true}');
  const t = setup(storage);
  assert.equal(t.theme(), 'light');
  assert.equal(t.compact(), true);
  assert.equal(t.themeIcon(), 'moon', 'the button offers the dark theme');
  assert.deepEqual(t.pressed(), ['false', 'true']);
  assert.equal(t.doc.getElementById('mrCompactToggle').checked, true);
  assert.equal(storage.map.get(APPEARANCE_STORAGE_KEY), '{"theme":"light","compact":true}');
});

test('a first start stores the default appearance', () => {
  const storage = memoryStorage();
  const t = setup(storage);
  assert.equal(t.theme(), 'dark');
  assert.equal(storage.map.get(APPEARANCE_STORAGE_KEY), '{"theme":"dark","compact":false}');
});

test('app-bar button, settings buttons and the compact box stay in step and are stored', () => {
  const storage = memoryStorage();
  const t = setup(storage);
  assert.equal(t.theme(), 'dark');
  assert.equal(t.themeIcon(), 'sun');
  t.doc.getElementById('mrThemeButton').click();
  assert.equal(t.theme(), 'light');
  assert.deepEqual(t.pressed(), ['false', 'true'], 'settings buttons follow the app-bar button');
  assert.deepEqual(JSON.parse(storage.map.get(APPEARANCE_STORAGE_KEY)), { theme: 'light', compact: false });

  t.doc.querySelector('[data-mr-theme="dark"]').click();
  assert.equal(t.theme(), 'dark');
  assert.equal(t.themeIcon(), 'sun', 'the app-bar button follows the settings buttons');

  const box = t.doc.getElementById('mrCompactToggle');
  box.checked = true;
  box.dispatchEvent(new t.window.Event('change'));
  assert.equal(t.compact(), true);
  assert.deepEqual(JSON.parse(storage.map.get(APPEARANCE_STORAGE_KEY)), { theme: 'dark', compact: true });
});

test('with storage unavailable the theme still switches for this run', () => {
  const broken = {
    getItem() { throw new Error('SecurityError'); },
    setItem() { throw new Error('QuotaExceededError'); },
  };
  const t = setup(broken);
  assert.equal(t.theme(), 'dark');
  t.doc.getElementById('mrThemeButton').click();
  assert.equal(t.theme(), 'light');
  assert.deepEqual(applyAppearance({ theme: 'bogus', compact: 'x' }), { theme: 'dark', compact: true });
});

test('both themes define every colour token in the modern sheet and nowhere else', () => {
  const tokens = ['bg', 'rail', 'sidebar', 'panel', 'hover', 'border', 'text', 'muted', 'soft', 'accent', 'on-accent',
    'accent-soft', 'success', 'danger', 'field', 'shadow'];
  const modern = fs.readFileSync(path.join(FRONTEND_DIR, 'modern.css'), 'utf8');
  const block = (selector) => {
    const start = modern.indexOf(`${selector} {`);
    assert.ok(start >= 0, selector);
    return modern.slice(start, modern.indexOf('}', start));
  };
  const dark = block(':root');
  const light = block(':root[data-theme="light"]');
  for (const token of tokens) {
    assert.match(dark, new RegExp(`--mr-${token}:`), `dark ${token}`);
    assert.match(light, new RegExp(`--mr-${token}:`), `light ${token}`);
  }
  assert.match(dark, /--mr-accent: #bbefd2;/);
  assert.match(light, /--mr-accent: #24583e;/);
  assert.match(light, /--mr-sidebar: #f4f6f5;/);
  const legacy = fs.readFileSync(path.join(FRONTEND_DIR, 'style.css'), 'utf8');
  assert.match(legacy, /@layer legacy\s*{/);
  assert.doesNotMatch(legacy, /--mr-[a-z-]+\s*:/, 'the legacy sheet defines no tokens');
});
