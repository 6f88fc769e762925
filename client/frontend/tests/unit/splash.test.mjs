import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { JSDOM } from 'jsdom';
import { FRONTEND_DIR } from './page-fixture.mjs';

test('the splash page is script-free and carries its fixed texts and the nonce placeholder', () => {
  const html = fs.readFileSync(path.join(FRONTEND_DIR, 'splash.html'), 'utf8');
  const doc = new JSDOM(html).window.document;
  assert.equal(doc.querySelectorAll('script').length, 0);
  assert.doesNotMatch(html, /\son[a-z]+\s*=/i, 'inline event handlers are scripts too');
  const styles = doc.querySelectorAll('style');
  assert.equal(styles.length, 1);
  assert.equal(styles[0].getAttribute('nonce'), '{{MURMELO_STYLE_NONCE}}');
  assert.equal(doc.documentElement.lang, 'ru');
  assert.ok(doc.querySelector('[aria-label="Murmelo загружается"]'));
  const texts = [...doc.body.querySelectorAll('div')].map((el) => el.textContent.trim()).filter(Boolean);
  assert.ok(texts.includes('Murmelo'));
  assert.ok(texts.includes('Подготавливаем голосовой клиент…'));
  const icon = doc.querySelector('img');
  assert.deepEqual([icon.getAttribute('src'), icon.width, icon.height], ['assets/app-icon.png', 92, 92]);
  assert.match(styles[0].textContent, /prefers-reduced-motion/);
});

test('the application icon is a 256 x 256 PNG', () => {
  const bytes = fs.readFileSync(path.join(FRONTEND_DIR, 'assets/app-icon.png'));
  assert.deepEqual([...bytes.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  assert.equal(bytes.readUInt32BE(16), 256);
  assert.equal(bytes.readUInt32BE(20), 256);
});
