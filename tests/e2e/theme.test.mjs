// The theme switch of the app bar in the real page: applied at once, remembered across a reload.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { registerUser } from '../support/server.mjs';
import { startStack, signInPage, waitForApp, serverMissing } from './page-session.mjs';

const appearance = (page) => page.evaluate(() => ({
  theme: document.documentElement.getAttribute('data-theme'),
  icon: document.querySelector('#mrThemeButton svg')?.getAttribute('data-icon'),
  background: getComputedStyle(document.body).backgroundColor,
  stored: localStorage.getItem('murmeloAppearance'),
}));

describe('theme switch', { skip: serverMissing }, () => {
  let stack;
  before(async () => { stack = await startStack(); });
  after(async () => { await stack?.stop(); });

  test('switching to light survives a reload, and switching back too', async () => {
    const user = await registerUser(stack.server, { nickname: 'Тема Светлова' });
    const { page } = await signInPage(stack, user);

    const initial = await appearance(page);
    assert.equal(initial.theme, 'dark');
    assert.equal(initial.icon, 'sun');
    assert.equal(initial.background, 'rgb(16, 18, 21)');
    assert.deepEqual(JSON.parse(initial.stored), { theme: 'dark', compact: false }, 'stored at first start');

    await page.click('#mrThemeButton');
    const light = await appearance(page);
    assert.equal(light.theme, 'light');
    assert.equal(light.icon, 'moon');
    assert.equal(light.background, 'rgb(255, 255, 255)');
    assert.deepEqual(JSON.parse(light.stored), { theme: 'light', compact: false });

    await page.reload();
    await waitForApp(page);
    const afterReload = await appearance(page);
    assert.equal(afterReload.theme, 'light');
    assert.equal(afterReload.icon, 'moon');
    assert.equal(afterReload.background, 'rgb(255, 255, 255)');

    await page.click('#mrThemeButton');
    await page.reload();
    await waitForApp(page);
    assert.equal((await appearance(page)).theme, 'dark');
  });

  test('a stored preference naming another theme starts dark', async () => {
    const user = await registerUser(stack.server, { nickname: 'Тема Чужая' });
    const { page, context } = await signInPage(stack, user);
    await page.evaluate(() => localStorage.setItem('murmeloAppearance', '{"theme":"sepia","compact":false}'));
    await page.reload();
    await waitForApp(page);
    const repaired = await appearance(page);
    assert.equal(repaired.theme, 'dark');
    assert.deepEqual(JSON.parse(repaired.stored), { theme: 'dark', compact: false });
    await context.close();
  });
});
