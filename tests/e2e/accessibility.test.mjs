// Accessibility of every screen a user meets, in both themes: the sign-in screen, the friends page, a
// guild, a channel conversation, a voice channel and each settings page (administration included).
// axe-core runs in the real page; any serious or critical violation fails.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { api, signIn } from '../support/server.mjs';
import { newContextPage } from '../support/browser.mjs';
import { assertAccessible } from '../support/accessibility.mjs';
import { setTheme } from '../support/appearance.mjs';
import { buildVoiceGuild, joinByClick, waitForJoined, waitForParticipants } from '../support/voice.mjs';
import { startStack, signInPage, signInAndJoinVoice, serverMissing } from './page-session.mjs';

const ADMIN = { login: 'chief', nickname: 'Главный Админ' };
const TEXT_CHANNEL = 'болталка';

async function assertAccessibleInBothThemes(page, screen) {
  for (const theme of ['dark', 'light']) {
    await setTheme(page, theme);
    await assertAccessible(page, `${screen}, ${theme} theme`);
  }
}

describe('accessibility of each screen', { skip: serverMissing }, () => {
  let stack;
  let setup;
  before(async () => {
    stack = await startStack({ admins: [ADMIN] });
    // Вера looks; Глеб joins her in voice; Дина stays offline, so the member list shows both kinds.
    setup = await buildVoiceGuild(stack.server, { count: 3, nicknames: ['Вера Видимая', 'Глеб Громкий', 'Дина Далёкая'] });
    const [owner] = setup.users;
    const made = await api(stack.server, 'POST', `/api/guilds/${setup.guild.id}/channels`,
      { token: owner.token, body: { name: TEXT_CHANNEL, kind: 'text' } });
    assert.equal(made.status, 200, made.text);
  });
  after(async () => { await stack?.stop(); });

  test('the sign-in screen', async () => {
    const { page } = await newContextPage(stack.browser);
    await page.goto(`${stack.pageServer.url}/index.html`);
    await page.waitForSelector('#loginLoginInput', { state: 'visible', timeout: 15000 });
    await assertAccessibleInBothThemes(page, 'sign-in');
  });

  test('the friends page, a guild, a channel conversation and a voice channel', async () => {
    const { guild, open } = setup;
    const { page } = await signInPage(stack, setup.users[0]);
    await assertAccessibleInBothThemes(page, 'friends page');

    await page.locator('#guildsList .guild-row', { hasText: guild.name }).click();
    await page.locator('#guildTextChannels .channel-row', { hasText: TEXT_CHANNEL }).waitFor();
    await assertAccessibleInBothThemes(page, 'guild');

    await page.locator('#guildTextChannels .channel-row', { hasText: TEXT_CHANNEL }).locator('.channel-open').click();
    await page.waitForFunction((name) => document.getElementById('chatRoomName').textContent === `# ${name}`, TEXT_CHANNEL);
    await page.locator('#chatMessages', { hasText: 'Начните разговор — здесь пока тихо.' }).waitFor();
    await assertAccessibleInBothThemes(page, 'empty channel conversation');
    await page.fill('#chatInput', 'Всех видно и слышно?');
    await page.press('#chatInput', 'Enter');
    await page.locator('#chatMessages .chat-message', { hasText: 'Всех видно и слышно?' }).waitFor();
    await assertAccessibleInBothThemes(page, 'channel conversation');

    await joinByClick(page, guild.name, open.name);
    await waitForJoined(page, open.id);
    await signInAndJoinVoice(stack, stack.browser, setup.users[1], setup);
    await waitForParticipants(page, 2);
    await assertAccessibleInBothThemes(page, 'voice channel');
  });

  test('each settings page, administration included', async () => {
    // A new administrator first replaces the password that create-admin printed.
    const first = await signIn(stack.server, ADMIN.login, stack.server.adminPasswords[ADMIN.login]);
    const password = 'пароль главного 1';
    const changed = await api(stack.server, 'PATCH', '/api/auth/password', { token: first.body.token, body: { newPassword: password } });
    assert.equal(changed.status, 200, changed.text);
    const { page } = await signInPage(stack, { login: ADMIN.login, password });

    await page.click('#mrRailSettings');
    await page.waitForSelector('#settingsModal:not([hidden])');
    const pages = await page.locator('.mr-settings-nav-btn:visible').allTextContents();
    assert.deepEqual(pages, ['Голос и устройства', 'Уведомления', 'Оформление', 'Аккаунт', 'Обновления', 'Администрирование']);
    for (const name of pages) {
      await page.locator('.mr-settings-nav-btn:visible', { hasText: name }).click();
      await page.waitForFunction((title) => document.getElementById('mrSettingsTitle').textContent === title, name);
      if (name === 'Администрирование') await page.locator('.admin-user-card').first().waitFor();
      await assertAccessibleInBothThemes(page, `settings: ${name}`);
    }
  });
});
