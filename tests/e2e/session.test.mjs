// Sign-in, registration, sign-out, restore after reload and the temporary-password screen, in the
// real page against the real server.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { api, registerUser, uniqueLogin } from '../support/server.mjs';
import { newContextPage } from '../support/browser.mjs';
import { startStack, waitForApp, serverMissing } from './page-session.mjs';

const visible = (page, selector) => page.waitForSelector(`${selector}:not([hidden])`, { timeout: 15000 });

async function openPage(stack) {
  const opened = await newContextPage(stack.browser);
  await opened.page.goto(`${stack.pageServer.url}/index.html`);
  await visible(opened.page, '#authScreen');
  return opened;
}

async function storedToken(page) {
  return page.evaluate(() => localStorage.getItem('murmeloSessionToken'));
}

async function signInThroughForm(page, login, password) {
  await page.fill('#loginLoginInput', login);
  await page.fill('#loginPasswordInput', password);
  await page.click('#loginSubmitBtn');
}

describe('session in the page', { skip: serverMissing }, () => {
  let stack;
  before(async () => { stack = await startStack(); });
  after(async () => { await stack?.stop(); });

  test('registering opens the application with the new account', async () => {
    const { page, context, consoleErrors } = await openPage(stack);
    const login = uniqueLogin('reg');
    await page.click('#registerTabBtn');
    await visible(page, '#registerForm');
    assert.equal(await page.isHidden('#loginForm'), true);
    await page.fill('#registerLoginInput', login);
    await page.fill('#registerNicknameInput', 'Регина Тест');
    await page.fill('#registerPasswordInput', 'secret-pass-1');
    await page.fill('#registerPasswordConfirmInput', 'secret-pass-1');
    await page.click('#registerSubmitBtn');
    await waitForApp(page);

    assert.equal(await page.isHidden('#authScreen'), true);
    assert.equal(await page.isHidden('#passwordChangeScreen'), true);
    assert.equal(await page.textContent('#connectionStatus'), 'Подключено');
    assert.ok(await storedToken(page));
    const cached = await page.evaluate(() => JSON.parse(localStorage.getItem('murmeloAccountCache')));
    assert.equal(cached.login, login);
    assert.equal(cached.nickname, 'Регина Тест');
    assert.match(cached.friendCode, /^\d{6}$/);
    assert.equal(await page.inputValue('#registerPasswordInput'), '');
    assert.deepEqual(consoleErrors, []);
    await context.close();
  });

  test('signing out, signing in again, and restoring the session after a reload', async () => {
    const user = await registerUser(stack.server, { nickname: 'Сергей Выход' });
    const { page, context } = await openPage(stack);
    await signInThroughForm(page, user.login, user.password);
    await waitForApp(page);
    const firstToken = await storedToken(page);
    assert.ok(firstToken);

    // The settings button lives in the settings window; its handler is what counts here.
    await page.evaluate(() => document.getElementById('logoutBtn').click());
    await visible(page, '#authScreen');
    await page.waitForFunction(() => document.getElementById('authMessage').textContent === 'Ты вышел из аккаунта');
    assert.ok(await page.$eval('#authMessage', (el) => el.classList.contains('success')));
    assert.equal(await page.textContent('#connectionStatus'), 'Не подключено');
    assert.equal(await storedToken(page), null);
    assert.equal(await page.evaluate(() => localStorage.getItem('murmeloAccountCache')), null);
    assert.equal((await api(stack.server, 'GET', '/api/auth/me', { token: firstToken })).status, 401,
      'the server forgot the session too');

    await signInThroughForm(page, user.login, user.password);
    await waitForApp(page);
    const secondToken = await storedToken(page);
    assert.ok(secondToken && secondToken !== firstToken);

    await page.reload();
    await waitForApp(page);
    assert.equal(await page.isHidden('#authScreen'), true);
    assert.equal(await storedToken(page), secondToken);
    await context.close();
  });

  test('a wrong password shows the server text and keeps what was typed', async () => {
    const user = await registerUser(stack.server, { nickname: 'Вера Ошибкина' });
    const { page, context } = await openPage(stack);
    await signInThroughForm(page, `  ${user.login}`, 'wrong-password');
    await page.waitForFunction(() => {
      const text = document.getElementById('authMessage').textContent;
      return text && text !== 'Входим…';
    });
    const message = await page.textContent('#authMessage');
    assert.notEqual(message, 'Не удалось войти', 'the server detail is shown');
    assert.ok(!(await page.$eval('#authMessage', (el) => el.classList.contains('success'))));
    assert.equal(await page.inputValue('#loginLoginInput'), `  ${user.login}`);
    assert.equal(await page.inputValue('#loginPasswordInput'), 'wrong-password');
    assert.equal(await page.isEnabled('#loginSubmitBtn'), true);
    assert.equal(await page.isHidden('#appShell'), true);
    assert.equal(await storedToken(page), null);

    // Local checks never reach the server.
    await page.fill('#loginPasswordInput', '');
    await page.click('#loginSubmitBtn');
    await page.waitForFunction(() => document.getElementById('authMessage').textContent === 'Введи логин и пароль');
    await context.close();
  });

  test("an admin's temporary password leads through the password change into the application", async () => {
    const login = uniqueLogin('adm');
    const temporary = await stack.server.createAdmin(login, 'Админ Временный');
    const { page, context } = await openPage(stack);
    await signInThroughForm(page, login, temporary);
    await visible(page, '#passwordChangeScreen');
    assert.equal(await page.textContent('#passwordChangeMessage'),
      'Вход выполнен по временному паролю. Теперь задай новый постоянный пароль.');
    assert.equal(await page.isHidden('#appShell'), true);
    assert.equal(await page.textContent('#connectionStatus'), 'Не подключено', 'no connection before the change');

    await page.fill('#newPasswordInput', 'short');
    await page.fill('#newPasswordConfirmInput', 'short');
    await page.click('#changePasswordBtn');
    await page.waitForFunction(() => document.getElementById('passwordChangeMessage').textContent === 'Пароль должен содержать минимум 8 символов');

    await page.fill('#newPasswordInput', 'brand-new-pass-1');
    await page.fill('#newPasswordConfirmInput', 'brand-new-pass-1');
    await page.click('#changePasswordBtn');
    await waitForApp(page);
    const cached = await page.evaluate(() => JSON.parse(localStorage.getItem('murmeloAccountCache')));
    assert.equal(cached.mustChangePassword, false);
    assert.equal(cached.isAdmin, true);

    // The new password works; the temporary one does not.
    assert.equal((await api(stack.server, 'POST', '/api/auth/login', { body: { login, password: 'brand-new-pass-1' } })).status, 200);
    assert.notEqual((await api(stack.server, 'POST', '/api/auth/login', { body: { login, password: temporary } })).status, 200);
    await context.close();
  });
});
