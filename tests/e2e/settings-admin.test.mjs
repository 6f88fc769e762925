// The settings window in the real page: keyboard use, search, changes stored at once, screenshots;
// and an administrator resetting another user's password from it.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { api, registerUser, signIn } from '../support/server.mjs';
import { startStack, signInPage, serverMissing } from './page-session.mjs';
import { clipboardText } from '../support/user-input.mjs';
import { setTheme } from '../support/appearance.mjs';

const SHOTS = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../.test-output/screenshots');
const ADMIN = { login: 'chief', nickname: 'Главный Админ' };

const shownSections = (page) => page.$$eval('#settingsModal .settings-section[data-settings-page]',
  (sections) => sections.filter((s) => !s.hidden && !s.classList.contains('mr-settings-filtered') && s.offsetParent)
    .map((s) => s.querySelector('.settings-section-title').textContent.trim()));
const storedSettings = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('murmeloSettings') || '{}'));
// Without motion nothing in the picture is caught mid-way.
async function screenshotBothThemes(page, name) {
  await page.emulateMedia({ reducedMotion: 'reduce' });
  for (const theme of ['dark', 'light']) {
    await setTheme(page, theme);
    await page.screenshot({ path: path.join(SHOTS, `${name}-${theme}.png`) });
  }
}
const focusedId = (page) => page.evaluate(() => document.activeElement?.id || document.activeElement?.textContent?.trim());

describe('settings window and administration', { skip: serverMissing }, () => {
  let stack;
  before(async () => {
    stack = await startStack({ admins: [ADMIN] });
    fs.mkdirSync(SHOTS, { recursive: true });
  });
  after(async () => { await stack?.stop(); });

  test('the window works by keyboard alone; search finds "тема"; each change is stored at once', async () => {
    const user = await registerUser(stack.server, { nickname: 'Клава Клавишева' });
    const { page } = await signInPage(stack, user);

    await page.focus('#mrRailSettings');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#settingsModal:not([hidden])');
    assert.equal(await page.textContent('#mrSettingsTitle'), 'Голос и устройства');
    assert.deepEqual(await page.locator('.mr-settings-nav-btn:visible').allTextContents(),
      ['Голос и устройства', 'Уведомления', 'Оформление', 'Аккаунт', 'Обновления'], 'no administration page for this account');
    await page.waitForFunction(() => document.querySelector('#settingsModal .modal').contains(document.activeElement));

    // "/" reaches the search from anywhere in the window.
    await page.focus('#mrSettingsTab-voice');
    await page.keyboard.press('/');
    assert.equal(await focusedId(page), 'mrSettingsSearch');
    await page.keyboard.type('тема');
    assert.deepEqual(await shownSections(page), ['Оформление']);
    assert.equal(await page.textContent('#mrSettingsTitle'), 'Результаты поиска');
    await page.fill('#mrSettingsSearch', 'микрофон');
    assert.deepEqual(await shownSections(page), ['Устройства', 'Микрофон']);
    await page.fill('#mrSettingsSearch', 'клавиша');
    assert.deepEqual(await shownSections(page), ['Push-to-Talk']);
    await page.fill('#mrSettingsSearch', 'гитара');
    assert.deepEqual(await shownSections(page), []);
    assert.equal(await page.isVisible('#mrSettingsEmpty'), true);
    await page.fill('#mrSettingsSearch', 'Тёмная');
    assert.deepEqual(await shownSections(page), ['Оформление']);

    // Tab from the search reaches the theme buttons; Enter switches and stores at once.
    await page.fill('#mrSettingsSearch', 'тема');
    for (let i = 0; i < 12 && (await focusedId(page)) !== 'Светлая'; i += 1) await page.keyboard.press('Tab');
    assert.equal(await focusedId(page), 'Светлая');
    await page.keyboard.press('Enter');
    assert.equal(await page.getAttribute('html', 'data-theme'), 'light');
    assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('murmeloAppearance'))), { theme: 'light', compact: false });
    await page.keyboard.press('Tab');
    assert.equal(await focusedId(page), 'mrCompactToggle');
    await page.keyboard.press('Space');
    assert.equal(await page.evaluate(() => document.body.classList.contains('mr-compact')), true);

    // The page list: arrows move and activate, wrapping around.
    await page.fill('#mrSettingsSearch', '');
    await page.focus('#mrSettingsTab-voice');
    await page.keyboard.press('ArrowDown');
    assert.equal(await focusedId(page), 'mrSettingsTab-notifications');
    assert.equal(await page.textContent('#mrSettingsTitle'), 'Уведомления');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    assert.equal(await focusedId(page), 'mrSettingsTab-updates');

    // Notifications: a sound pack, the volume and a switch, each stored on the spot.
    await page.focus('#mrSettingsTab-notifications');
    await page.keyboard.press('Enter');
    await page.focus('[data-sound-pack="crystal"]');
    await page.keyboard.press('Enter');
    assert.equal(await page.getAttribute('[data-sound-pack="crystal"]', 'aria-pressed'), 'true');
    await page.focus('#notificationVolume');
    for (let i = 0; i < 5; i += 1) await page.keyboard.press('ArrowRight');
    assert.equal(await page.textContent('#notificationVolumeValue'), '70%');
    await page.focus('#notificationLeaveEnabled');
    await page.keyboard.press('Space');
    await screenshotBothThemes(page, 'settings-notifications');
    const stored = await storedSettings(page);
    assert.equal(stored.notificationSoundSet, 'crystal');
    assert.equal(stored.notificationVolume, 0.7);
    assert.equal(stored.notificationLeaveEnabled, false);

    // Tab stays inside the window; Escape closes it; "Готово" too.
    for (let i = 0; i < 30; i += 1) await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.querySelector('#settingsModal .modal').contains(document.activeElement)), true);
    await page.keyboard.press('Escape');
    await page.waitForSelector('#settingsModal', { state: 'hidden' });
    await page.focus('#mrRailSettings');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#settingsModal:not([hidden])');
    assert.equal(await page.textContent('#mrSettingsTitle'), 'Уведомления', 'the page stays what it was');
    await page.focus('#doneSettingsBtn');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#settingsModal', { state: 'hidden' });

    // A reload keeps every choice.
    await page.reload();
    await page.waitForSelector('#appShell:not([hidden])');
    await page.click('#mrRailSettings');
    await page.click('#mrSettingsTab-notifications');
    assert.equal(await page.getAttribute('[data-sound-pack="crystal"]', 'aria-pressed'), 'true');
    assert.equal(await page.isChecked('#notificationLeaveEnabled'), false);
    assert.equal(await page.textContent('#notificationVolumeValue'), '70%');
  });

  test('the voice page by keyboard: the browser\'s devices, a mode, hearing oneself and a new key, kept after a reload', async () => {
    const user = await registerUser(stack.server, { nickname: 'Галина Голосова' });
    const { page } = await signInPage(stack, user);
    // The voice code is told of every stored change; here the test stands in for it.
    const applied = () => page.evaluate(() => window.appliedVoiceSettings);
    await page.evaluate(() => import('/core/operations.js').then(({ provideOperations }) => {
      window.appliedVoiceSettings = [];
      provideOperations({ applyVoiceSettings: (change) => window.appliedVoiceSettings.push(change) });
    }));

    await page.focus('#mrRailSettings');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#settingsModal:not([hidden])');
    assert.deepEqual(await shownSections(page), ['Устройства', 'Микрофон', 'Push-to-Talk']);

    // The device selects list what the browser offers, with labels (the permission was given).
    const offered = await page.evaluate(async () => (await navigator.mediaDevices.enumerateDevices())
      .filter((d) => d.kind === 'audioinput' || d.kind === 'audiooutput').map((d) => [d.kind, d.deviceId, d.label]));
    const listed = await page.evaluate(() => ['inputDevice', 'outputDevice'].flatMap((id) => [...document.getElementById(id).options]
      .map((o) => [id === 'inputDevice' ? 'audioinput' : 'audiooutput', o.value, o.textContent])));
    assert.ok(offered.some(([kind]) => kind === 'audioinput') && offered.every(([, , label]) => label), JSON.stringify(offered));
    assert.deepEqual(listed, [...offered.filter(([k]) => k === 'audioinput'), ...offered.filter(([k]) => k === 'audiooutput')]);

    // Tab walks the page's controls in order, from the last page button.
    await page.focus('#mrSettingsTab-updates');
    const order = [];
    for (let i = 0; i < 14 && (await focusedId(page)) !== 'pttKeyBtn'; i += 1) {
      await page.keyboard.press('Tab');
      order.push(await focusedId(page));
    }
    assert.deepEqual(order, ['inputDevice', 'outputDevice', 'refreshDevicesBtn', 'openWindowsCommunicationsBtn',
      'noiseSuppressionMode', 'micMonitorBtn', 'micMonitorVolume', 'pttKeyBtn']);

    await page.focus('#refreshDevicesBtn');
    await page.keyboard.press('Enter');
    await page.locator('#toast.show', { hasText: 'Список устройств обновлён' }).waitFor();

    // A second microphone and the strongest mode, chosen with the arrow keys, are stored at once.
    await page.focus('#inputDevice');
    await page.keyboard.press('ArrowDown');
    const chosenInput = await page.inputValue('#inputDevice');
    assert.equal(chosenInput, offered.filter(([k]) => k === 'audioinput')[1][1]);
    const chosenLabel = offered.filter(([k]) => k === 'audioinput')[1][2];
    await page.focus('#noiseSuppressionMode');
    assert.equal(await page.inputValue('#noiseSuppressionMode'), 'standard');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    assert.equal(await page.inputValue('#noiseSuppressionMode'), 'extreme');
    assert.match(await page.textContent('#noiseSuppressionHint'), /^Максимальный режим против клавиатуры/);
    let stored = await storedSettings(page);
    assert.deepEqual([stored.inputDevice, stored.noiseSuppressionMode], [chosenInput, 'extreme']);

    // Hearing oneself runs the whole chain; the volume follows the slider; closing the window stops it.
    await page.focus('#micMonitorBtn');
    await page.keyboard.press('Enter');
    await page.locator('#toast.show', { hasText: 'Прослушивание микрофона включено' }).waitFor();
    assert.equal(await page.textContent('#micMonitorText'), 'Остановить прослушивание');
    assert.equal(await page.evaluate(() => document.querySelectorAll('body > audio').length), 1);
    await page.focus('#micMonitorVolume');
    for (let i = 0; i < 5; i += 1) await page.keyboard.press('ArrowLeft');
    assert.equal(await page.textContent('#micMonitorVolumeValue'), '60%');
    assert.equal(await page.evaluate(() => document.querySelector('body > audio').volume), 0.6);
    await screenshotBothThemes(page, 'settings-voice');
    await page.keyboard.press('Escape');
    await page.waitForSelector('#settingsModal', { state: 'hidden' });
    assert.equal(await page.evaluate(() => document.querySelectorAll('body > audio').length), 0);
    assert.equal(await page.textContent('#micMonitorText'), 'Прослушивать себя');

    // A new key: Escape keeps the old one and the window; a combination is stored under its names.
    await page.focus('#mrRailSettings');
    await page.keyboard.press('Enter');
    await page.focus('#pttKeyBtn');
    await page.keyboard.press('Space');
    assert.equal(await page.textContent('#pttKeyBtn'), 'Нажми новую клавишу…');
    assert.equal(await page.textContent('#pttKeyHint'), 'Нажми клавишу или сочетание. Esc — отмена.');
    await page.keyboard.press('Escape');
    assert.equal(await page.isVisible('#settingsModal'), true, 'Escape only ended the choice');
    assert.equal(await page.textContent('#pttKeyBtn'), 'Клавиша: F8');
    await page.focus('#pttKeyBtn');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Control+Shift+K');
    assert.equal(await page.textContent('#pttKeyBtn'), 'Клавиша: Ctrl+Shift+K');
    await page.locator('#toast.show', { hasText: 'PTT назначен на Ctrl+Shift+K' }).waitFor();
    stored = await storedSettings(page);
    assert.deepEqual([stored.pttKey, stored.micMonitorVolume], ['Control+Shift+K', 0.6]);
    assert.deepEqual(await applied(), ['inputDevice', 'noiseSuppressionMode', 'noiseSuppressionMode', 'pttKey', 'pttKey']);

    await page.reload();
    await page.waitForSelector('#appShell:not([hidden])');
    await page.click('#mrRailSettings');
    // By its name: the host's engine gives the device a new id on every load.
    await page.waitForFunction((label) => document.getElementById('inputDevice').selectedOptions[0]?.textContent === label, chosenLabel);
    assert.equal(await page.inputValue('#noiseSuppressionMode'), 'extreme');
    assert.match(await page.textContent('#noiseSuppressionHint'), /^Максимальный режим против клавиатуры/);
    assert.equal(await page.textContent('#pttKeyBtn'), 'Клавиша: Ctrl+Shift+K');
    assert.equal(await page.textContent('#micMonitorVolumeValue'), '60%');

    // A saved microphone that is gone, by id and by name, shows as the first device the browser offers.
    await page.evaluate(() => localStorage.setItem('murmeloSettings', JSON.stringify({
      ...JSON.parse(localStorage.getItem('murmeloSettings')), inputDevice: 'vanished-device', inputDeviceLabel: 'Отключённый микрофон',
    })));
    await page.reload();
    await page.waitForSelector('#appShell:not([hidden])');
    await page.waitForFunction(() => document.getElementById('inputDevice').options.length > 0);
    assert.equal(await page.inputValue('#inputDevice'), offered.find(([k]) => k === 'audioinput')[1]);
  });

  test('an administrator resets a password: shown once, the user is signed out and must change it', async () => {
    const boris = await registerUser(stack.server, { nickname: 'Борис Сбросов' });
    const b = await signInPage(stack, boris);
    // A new administrator first replaces the password that create-admin printed.
    const first = await signIn(stack.server, ADMIN.login, stack.server.adminPasswords[ADMIN.login]);
    const password = 'пароль главного 1';
    const changed = await api(stack.server, 'PATCH', '/api/auth/password', { token: first.body.token, body: { newPassword: password } });
    assert.equal(changed.status, 200, changed.text);
    const chief = await signInPage(stack, { login: ADMIN.login, password });
    const { page } = chief;
    await chief.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: stack.pageServer.url });

    await page.click('#mrRailSettings');
    await page.click('#mrSettingsTab-account');
    assert.equal(await page.textContent('#settingsAccountRole'), 'Администратор');
    await page.click('#mrSettingsTab-admin');
    const card = page.locator('.admin-user-card', { hasText: '@' + boris.login });
    await card.waitFor();
    assert.deepEqual(await page.locator('.admin-user-card', { hasText: 'Это ты' }).locator('button').evaluateAll((els) => els.map((e) => e.disabled)), [true, true, true]);
    await page.fill('#adminUserSearch', boris.login.toUpperCase());
    assert.equal(await page.locator('.admin-user-card').count(), 1);

    await screenshotBothThemes(page, 'settings-admin');

    let question = '';
    page.removeAllListeners('dialog');
    page.on('dialog', (dialog) => { question = dialog.message(); dialog.accept(); });
    await card.locator('[data-admin-action="reset"]').click();
    await page.waitForSelector('#adminTempPasswordModal:not([hidden])');
    assert.equal(question, `Сбросить пароль для Борис Сбросов (@${boris.login})? Все его активные сессии будут завершены.`);
    const temporary = await page.inputValue('#adminTempPasswordValue');
    assert.notEqual(temporary, '—');
    assert.ok(temporary.length >= 8);
    assert.equal(await page.textContent('#adminTempPasswordUser'), `Борис Сбросов (@${boris.login})`);
    await page.click('#copyTempPasswordBtn');
    await page.locator('#toast.show', { hasText: 'Временный пароль скопирован' }).waitFor();
    assert.equal(await clipboardText(page), temporary);
    await page.click('#closeTempPasswordBtn');
    assert.equal(await page.inputValue('#adminTempPasswordValue'), '—');
    await page.locator('.admin-user-card', { hasText: 'Смена пароля' }).waitFor();

    // Boris is signed out at once and must replace the temporary password.
    await b.page.waitForSelector('#authScreen:not([hidden])', { timeout: 15000 });
    assert.equal(await b.page.textContent('#authMessage'), 'Твоя сессия завершена администратором.');
    await b.page.fill('#loginLoginInput', boris.login);
    await b.page.fill('#loginPasswordInput', boris.password);
    await b.page.click('#loginSubmitBtn');
    await b.page.locator('#authMessage', { hasText: 'Неверный логин или пароль' }).waitFor();
    await b.page.fill('#loginPasswordInput', temporary);
    await b.page.click('#loginSubmitBtn');
    await b.page.waitForSelector('#passwordChangeScreen:not([hidden])');
    await b.page.fill('#newPasswordInput', 'новый пароль 42');
    await b.page.fill('#newPasswordConfirmInput', 'новый пароль 42');
    await b.page.click('#changePasswordBtn');
    await b.page.waitForSelector('#appShell:not([hidden])');
  });
});
