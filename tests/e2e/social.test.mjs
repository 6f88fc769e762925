// Two real users in two browser contexts: friend requests by code, live updates both ways,
// presence without reloads, and removing a friend.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { registerUser } from '../support/server.mjs';
import { startStack, signInPage, waitForApp, openFriendsPage, serverMissing } from './page-session.mjs';
import { onlyInChromium } from '../support/engine.mjs';

const friendRow = (page, nickname) => page.locator('#friendsList .friend-row', { hasText: nickname });
const toastText = (page) => page.locator('#toast.show');

describe('friends between two users', { skip: serverMissing }, () => {
  let stack;
  before(async () => { stack = await startStack(); });
  after(async () => { await stack?.stop(); });

  test('request by code, live accept, presence and removal on both sides', async () => {
    const anna = await registerUser(stack.server, { nickname: 'Анна Тестова' });
    const boris = await registerUser(stack.server, { nickname: 'Борис Проверкин' });
    const borisCode = boris.user?.friendCode;
    assert.match(String(borisCode), /^\d{6}$/);

    const a = await signInPage(stack, anna);
    let b = await signInPage(stack, boris);

    // The dialog focuses its field; the field keeps digits only, at most six.
    await a.page.click('#addFriendBtn');
    await a.page.waitForSelector('#addFriendModal:not([hidden])');
    await a.page.waitForFunction(() => document.activeElement?.id === 'friendCodeInput');
    await a.page.fill('#friendCodeInput', '');
    await a.page.type('#friendCodeInput', `x${borisCode}9`);
    assert.equal(await a.page.inputValue('#friendCodeInput'), borisCode);
    await a.page.keyboard.press('Enter');
    await toastText(a.page).filter({ hasText: 'Запрос в друзья отправлен' }).waitFor();
    assert.equal(await a.page.isHidden('#addFriendModal'), true);
    await a.page.locator('#friendRequestsList .friend-request-row.outgoing', { hasText: 'Борис Проверкин' }).waitFor();

    // Boris sees it live: the toast, the badge and the request row.
    await toastText(b.page).filter({ hasText: 'Анна Тестова отправил запрос в друзья' }).waitFor();
    const request = b.page.locator('#friendRequestsList .friend-request-row', { hasText: 'Анна Тестова' });
    await request.waitFor();
    assert.equal((await b.page.textContent('#friendRequestBadge')).trim(), '1');

    await request.locator('[data-friend-action="accept"]').click();
    await toastText(b.page).filter({ hasText: 'Друг добавлен' }).waitFor();
    await friendRow(b.page, 'Анна Тестова').waitFor();
    await friendRow(a.page, 'Борис Проверкин').waitFor();
    await b.page.waitForFunction(() => document.getElementById('friendRequestsList').children.length === 0);
    await a.page.waitForFunction(() => document.getElementById('friendRequestsList').children.length === 0);
    assert.equal(await b.page.isHidden('#friendRequestBadge'), true);

    // Both online: the status line says so; Boris leaves and comes back, Anna never reloads.
    const borisRow = friendRow(a.page, 'Борис Проверкин');
    await borisRow.locator('.friend-status', { hasText: 'В сети' }).waitFor();
    await a.page.evaluate(() => { window.__noReload = true; });
    await b.page.close();
    await borisRow.locator('.friend-status', { hasText: 'Не в сети' }).waitFor({ timeout: 15000 });
    const reopened = await b.context.newPage();
    reopened.on('dialog', (dialog) => dialog.accept());
    await reopened.goto(`${stack.pageServer.url}/index.html`);
    await waitForApp(reopened);
    await openFriendsPage(reopened);
    b = { ...b, page: reopened };
    await borisRow.locator('.friend-status', { hasText: 'В сети' }).waitFor({ timeout: 15000 });
    assert.equal(await a.page.evaluate(() => window.__noReload), true, 'the page was not reloaded');

    // The conversation list of the home sidebar has him too.
    await a.page.locator('#mrConversations [data-mr-conversation]', { hasText: 'Борис Проверкин' }).waitFor();

    // Removing asks first, then updates both sides live.
    await borisRow.hover();
    await borisRow.locator('[data-friend-action="remove"]').click();
    await toastText(a.page).filter({ hasText: 'Удалён из друзей' }).waitFor();
    await a.page.locator('#friendsList', { hasText: 'Добавь друга по 6-значному ID.' }).waitFor();
    await b.page.locator('#friendsList', { hasText: 'Добавь друга по 6-значному ID.' }).waitFor({ timeout: 15000 });
    assert.equal(await friendRow(b.page, 'Анна Тестова').count(), 0);
  });

  test("signing out and in as somebody else shows nothing of the previous account", { skip: onlyInChromium('holds the first snapshot through request routing') }, async () => {
    const { api } = await import('../support/server.mjs');
    const dina = await registerUser(stack.server, { nickname: 'Дина Первая' });
    const egor = await registerUser(stack.server, { nickname: 'Егор Чужой' });
    const fedor = await registerUser(stack.server, { nickname: 'Фёдор Второй' });
    for (const [from, to] of [[dina, egor], [egor, dina]]) {
      const res = await api(stack.server, 'POST', '/api/friends/request', { token: from.token, body: { friendCode: to.user.friendCode } });
      assert.ok(res.status < 300, res.text);
    }
    const { page } = await signInPage(stack, dina);
    await friendRow(page, 'Егор Чужой').waitFor();

    await page.click('#mrRailSettings');
    await page.click('#mrSettingsTab-account');
    await page.waitForSelector('#logoutBtn', { state: 'visible' });
    await page.click('#logoutBtn');
    await page.waitForSelector('#loginLoginInput', { state: 'visible', timeout: 15000 });
    // Whatever the page draws from here on must not contain Egor.
    await page.evaluate(() => {
      window.__sawPrevious = false;
      new MutationObserver(() => {
        const shell = document.getElementById('appShell');
        if (!shell.hidden && shell.textContent.includes('Егор Чужой')) window.__sawPrevious = true;
      }).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    });
    // Hold the new account's first snapshot until its screen is up and connected, so a stale one would
    // be on screen meanwhile.
    await page.route('**/api/social', async (route) => {
      await page.waitForSelector('#appShell:not([hidden]) #connectionStatus.online', { state: 'attached', timeout: 15000 });
      await route.continue();
    });
    await page.fill('#loginLoginInput', fedor.login);
    await page.fill('#loginPasswordInput', fedor.password);
    await page.click('#loginSubmitBtn');
    await waitForApp(page);
    await openFriendsPage(page);
    await page.locator('#friendsList', { hasText: 'Добавь друга по 6-значному ID.' }).waitFor();
    assert.equal(await page.evaluate(() => window.__sawPrevious), false);
    assert.equal(await page.locator('#mrConversations', { hasText: 'Егор Чужой' }).count(), 0);
  });

  test('a wrong code is refused in place and a mutual request makes friends at once', async () => {
    const vera = await registerUser(stack.server, { nickname: 'Вера Взаимная' });
    const gleb = await registerUser(stack.server, { nickname: 'Глеб Встречный' });
    const v = await signInPage(stack, vera);

    await v.page.click('#addFriendBtn');
    await v.page.fill('#friendCodeInput', '123');
    await v.page.click('#confirmAddFriendBtn');
    await toastText(v.page).filter({ hasText: 'Введи 6 цифр ID пользователя' }).waitFor();
    assert.equal(await v.page.isVisible('#addFriendModal'), true, 'the dialog stays open');
    await v.page.keyboard.press('Escape');
    assert.equal(await v.page.isHidden('#addFriendModal'), true);

    // Gleb asked first (through the server directly); Vera's own request then completes the pair.
    const { api } = await import('../support/server.mjs');
    const asked = await api(stack.server, 'POST', '/api/friends/request', { token: gleb.token, body: { friendCode: vera.user.friendCode } });
    assert.ok(asked.status >= 200 && asked.status < 300, asked.text);
    await v.page.locator('#friendRequestsList .friend-request-row', { hasText: 'Глеб Встречный' }).waitFor();
    await v.page.click('#addFriendBtn');
    // A pasted code in its printed form keeps all six digits.
    const code = gleb.user.friendCode;
    await v.page.fill('#friendCodeInput', `${code.slice(0, 2)}-${code.slice(2, 4)}-${code.slice(4)}`);
    assert.equal(await v.page.inputValue('#friendCodeInput'), code);
    await v.page.click('#confirmAddFriendBtn');
    await toastText(v.page).filter({ hasText: 'Запрос был взаимным — вы теперь друзья' }).waitFor();
    await friendRow(v.page, 'Глеб Встречный').waitFor();
  });
});
