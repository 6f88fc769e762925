import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { uiIcon, ICON_NAMES, applyIcons } from '../../icons.js';

const REQUIRED = [
  'heart', 'share', 'feed', 'sliders', 'bell', 'camera', 'keyboard', 'hash', 'users', 'user-plus', 'orbit',
  'moon', 'sun', 'plus', 'plus-circle', 'info', 'close', 'arrow-up-right', 'arrow-right', 'arrow-up',
  'headphones', 'audio', 'mic', 'mic-off', 'volume', 'settings', 'search', 'smile', 'phone-off', 'menu',
  'reply', 'message', 'monitor', 'music', 'copy', 'check', 'lock',
];

function parse(markup) {
  const { document } = new JSDOM('<!doctype html><body></body>').window;
  document.body.innerHTML = markup;
  return document.body.firstElementChild;
}

test('the icon set is complete and every icon is a stroked 24-grid line drawing hidden from assistive tech', () => {
  assert.deepEqual([...ICON_NAMES].sort(), [...REQUIRED].sort());
  for (const name of REQUIRED) {
    const svg = parse(uiIcon(name));
    assert.equal(svg.tagName.toLowerCase(), 'svg', name);
    assert.equal(svg.getAttribute('data-icon'), name);
    assert.equal(svg.getAttribute('viewBox'), '0 0 24 24');
    assert.equal(svg.getAttribute('fill'), 'none');
    assert.equal(svg.getAttribute('stroke'), 'currentColor');
    assert.equal(svg.getAttribute('stroke-width'), '1.65');
    assert.equal(svg.getAttribute('stroke-linecap'), 'round');
    assert.equal(svg.getAttribute('stroke-linejoin'), 'round');
    assert.equal(svg.getAttribute('aria-hidden'), 'true');
    assert.ok(svg.children.length > 0, `${name} draws something`);
  }
});

test('icons look different from each other', () => {
  const bodies = new Set(REQUIRED.map((name) => uiIcon(name).replace(/data-icon="[^"]*"/, '')));
  assert.equal(bodies.size, REQUIRED.length);
});

test('unknown names fall back to the hash sign and never echo the name', () => {
  const hash = uiIcon('hash');
  for (const name of ['nope', '', undefined, '<script>', 'constructor', '__proto__', 'toString']) {
    assert.equal(uiIcon(name), hash, String(name));
  }
});

test('sliders knobs are filled with the sidebar token so they follow the theme', () => {
  const svg = parse(uiIcon('sliders'));
  const knobs = svg.querySelectorAll('circle');
  assert.equal(knobs.length, 3);
  for (const knob of knobs) assert.match(knob.getAttribute('style'), /fill:\s*var\(--mr-sidebar/);
});

test('applyIcons fills every data-mr-icon element', () => {
  const { document } = new JSDOM('<!doctype html><body><span data-mr-icon="mic"></span><button data-mr-icon="bogus">x</button></body>').window;
  applyIcons(document);
  const [a, b] = document.querySelectorAll('[data-mr-icon]');
  assert.equal(a.querySelector('svg').getAttribute('data-icon'), 'mic');
  assert.equal(b.querySelector('svg').getAttribute('data-icon'), 'hash');
  assert.equal(b.textContent, '');
});
