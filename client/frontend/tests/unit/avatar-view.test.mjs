import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { AVATAR_TINTS, avatarTint, cssUrl, renderAvatar, renderPersonAvatar } from '../../people/avatar-view.js';

const doc = new JSDOM('<span id="a" class="avatar"></span>').window.document;
const el = () => doc.getElementById('a');

test('the tint is picked by the sum of the key\'s character codes, modulo five', () => {
  const cases = [
    ['7', 0], ['12', 4], ['42', 2], ['Анна', 2], ['', 0], [7, 0], [null, 0],
  ];
  for (const [key, index] of cases) assert.equal(avatarTint(key), AVATAR_TINTS[index], `key ${JSON.stringify(key)}`);
  assert.deepEqual(AVATAR_TINTS.map((t) => t.background), ['#bdd9c9', '#dfc3a5', '#c7bade', '#9dbece', '#c8ccb8']);
});

// WCAG relative luminance and contrast ratio of two #rrggbb colours.
function contrast(a, b) {
  const luminance = (hex) => {
    const [r, g, bl] = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255)
      .map((v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4));
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

test('the initials of every tint read at 4.5:1 or better on it', () => {
  for (const tint of AVATAR_TINTS) {
    assert.ok(contrast(tint.color, tint.background) >= 4.5, `${tint.color} on ${tint.background}: ${contrast(tint.color, tint.background).toFixed(2)}`);
  }
  assert.ok(contrast('#545a3d', '#c8ccb8') < 4.5, 'the check tells a tint that is too faint');
});

test('without a picture: initials on the tint of the key; with one: the picture only', () => {
  renderAvatar(el(), 'анна петрова', '', '12');
  assert.equal(el().textContent, 'АП');
  assert.equal(el().classList.contains('has-image'), false);
  assert.equal(el().style.backgroundColor, 'rgb(200, 204, 184)');
  assert.equal(el().style.color, 'rgb(78, 84, 57)');
  assert.equal(el().getAttribute('data-avatar-src'), '');

  const picture = 'data:image/jpeg;base64,/9j/AAAA';
  renderAvatar(el(), 'анна петрова', picture, '12');
  assert.equal(el().textContent, '');
  assert.equal(el().classList.contains('has-image'), true);
  assert.equal(el().getAttribute('data-avatar-src'), picture);
  assert.match(el().style.backgroundImage, /^url\("?data:image\/jpeg;base64,\/9j\/AAAA"?\)$/);
  assert.equal(el().style.backgroundColor, '', 'a picture is never tinted');

  renderAvatar(el(), '', '');
  assert.equal(el().textContent, '?');
  assert.equal(el().style.backgroundImage, '');
});

test('other users\' addresses stay one quoted value, and non-pictures show initials', () => {
  assert.equal(cssUrl('https://x.test/a"), url(https://evil.test/b'), 'url("https://x.test/a\\"), url(https://evil.test/b")');
  assert.equal(cssUrl('a\\b\nc'), 'url("a\\\\bc")');
  for (const avatar of ['javascript:alert(1)', 'data:text/html;base64,PGI+', 'file:///etc/passwd', '  ']) {
    renderAvatar(el(), 'Борис', avatar, '7');
    assert.equal(el().textContent, 'Б', avatar);
    assert.equal(el().classList.contains('has-image'), false, avatar);
  }
});

test('a person record is keyed by the user id, not the name', () => {
  renderPersonAvatar(el(), { id: 42, nickname: 'Вера', avatar: '' });
  assert.equal(el().textContent, 'В');
  assert.equal(el().style.backgroundColor, 'rgb(199, 186, 222)');
  renderPersonAvatar(el(), { id: 7, nickname: 'Вера', avatar: '' });
  assert.equal(el().style.backgroundColor, 'rgb(189, 217, 201)');
});

test('a server address is painted from the configured server, quoted, and remembered resolved', () => {
  const saved = globalThis.MURMELO_CONFIG;
  globalThis.MURMELO_CONFIG = { serverUrl: 'https://chat.example:8443' };
  try {
    const address = '/uploads/0123456789abcdef0123456789abcdef.jpg';
    renderAvatar(el(), 'Вера', address, '7');
    const resolved = `https://chat.example:8443${address}`;
    assert.equal(el().classList.contains('has-image'), true);
    assert.equal(el().getAttribute('data-avatar-src'), resolved);
    assert.equal(el().style.backgroundImage, `url("${resolved}")`);
    assert.equal(el().textContent, '');
  } finally {
    globalThis.MURMELO_CONFIG = saved;
  }
});
