// The realtime connection of the real page against the real server: offline start from the cached
// account, the lost-session toast and reconnect after a server restart, and an admin ending a session.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { api, registerUser, uniqueLogin } from '../support/server.mjs';
import { newContextPage } from '../support/browser.mjs';
import { startStack, signInPage, serverMissing } from './page-session.mjs';

const LOST_TOAST = 'Связь с сервером потеряна. Murmelo переподключится автоматически.';

// Runs before the page's scripts: remembers every text the status line and the toast ever showed.
function feedbackRecorder() {
  const seen = { status: [], toasts: [] };
  window.__feedback = seen;
  const remember = (list, text) => { if (text && list[list.length - 1] !== text) list.push(text); };
  new MutationObserver(() => {
    const status = document.getElementById('connectionStatus');
    const toast = document.getElementById('toast');
    if (status) remember(seen.status, status.textContent);
    if (toast && toast.classList.contains('show')) remember(seen.toasts, toast.textContent);
  }).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
}

async function recordedPage(stack) {
  const opened = await newContextPage(stack.browser, { initScripts: [feedbackRecorder] });
  return opened;
}

const feedback = (page) => page.evaluate(() => window.__feedback);

describe('realtime connection in the page', { skip: serverMissing }, () => {
  let stack;
  before(async () => { stack = await startStack(); });
  after(async () => { await stack?.stop(); });

  test('a server restart while online shows the lost-session toast once and reconnects', async () => {
    const user = await registerUser(stack.server, { nickname: 'Роман Рестарт' });
    const { page, context } = await signInPage(stack, user, { context: (await recordedPage(stack)).context });
    await stack.server.restart();
    await page.waitForFunction((text) => window.__feedback.toasts.includes(text), LOST_TOAST, { timeout: 15000 });
    await page.waitForSelector('#connectionStatus.online', { state: 'attached', timeout: 20000 });
    const seen = await feedback(page);
    assert.equal(seen.toasts.filter((text) => text === LOST_TOAST).length, 1);
    assert.ok(seen.status.includes('Переподключение…'), JSON.stringify(seen.status));
    assert.equal(await page.isHidden('#appShell'), false);
    const indicator = await page.$eval('#pingIndicator', (el) => ({ className: el.className, title: el.title }));
    assert.match(indicator.className, /\b(good|medium|bad)\b/);
    assert.match(indicator.title, /^Пинг: \d+ мс · /);
    await context.close();
  });

  test('with the server stopped and an account cached, the page starts offline and comes online by itself', async () => {
    const user = await registerUser(stack.server, { nickname: 'Ольга Офлайн' });
    const { page, context } = await signInPage(stack, user, { context: (await recordedPage(stack)).context });
    const token = await page.evaluate(() => localStorage.getItem('murmeloSessionToken'));

    await stack.server.stop({ keepData: true });
    await page.reload();
    await page.waitForSelector('#appShell:not([hidden])', { timeout: 15000 });
    await page.waitForFunction(() => window.__feedback.status.includes('Сервер недоступен'), null, { timeout: 15000 });
    await page.waitForFunction(() => document.getElementById('connectionStatus').textContent === 'Переподключение…', null, { timeout: 15000 });
    assert.equal(await page.isHidden('#authScreen'), true);
    assert.equal(await page.evaluate(() => localStorage.getItem('murmeloSessionToken')), token);
    const offlineToasts = (await feedback(page)).toasts;
    assert.ok(!offlineToasts.includes(LOST_TOAST), 'a start without a connection is not a lost session');

    await stack.server.restart();
    await page.waitForSelector('#connectionStatus.online', { state: 'attached', timeout: 20000 });
    assert.equal(await page.isHidden('#appShell'), false);
    await context.close();
  });

  test('an admin ending the sessions of a user returns that client to the sign-in screen', async () => {
    const adminLogin = uniqueLogin('root');
    const temporary = await stack.server.createAdmin(adminLogin, 'Главный Админ');
    const signedIn = await api(stack.server, 'POST', '/api/auth/login', { body: { login: adminLogin, password: temporary } });
    const adminToken = signedIn.body.token;
    const changed = await api(stack.server, 'PATCH', '/api/auth/password', { token: adminToken, body: { newPassword: 'admin-pass-123' } });
    assert.equal(changed.status, 200, changed.text);

    const user = await registerUser(stack.server, { nickname: 'Игорь Отозванный' });
    const { page, context } = await signInPage(stack, user);
    // The page runs on the test clock from here (restored from its stored session), so a minute of its
    // time can pass at once below.
    await page.clock.install();
    await page.reload();
    await page.waitForSelector('#connectionStatus.online', { state: 'attached', timeout: 15000 });
    const revoked = await api(stack.server, 'POST', `/api/admin/users/${user.user.id}/revoke-sessions`, { token: adminToken });
    assert.ok(revoked.status >= 200 && revoked.status < 300, revoked.text);

    await page.waitForSelector('#authScreen:not([hidden])', { timeout: 15000 });
    assert.equal(await page.textContent('#authMessage'), 'Твоя сессия завершена администратором.');
    assert.equal(await page.evaluate(() => localStorage.getItem('murmeloSessionToken')), null);
    assert.equal(await page.textContent('#connectionStatus'), 'Не подключено');
    // Nothing comes back by itself: a minute of the page's time later no connection is open or planned.
    await page.clock.runFor(60_000);
    assert.equal(await page.isHidden('#appShell'), true);
    assert.deepEqual(await page.evaluate(() => import('/core/shared.js').then(({ state }) => ({
      socket: state.ws?.readyState ?? 'none', reconnect: state.reconnectTimer, authenticated: state.authenticated,
    }))), { socket: 'none', reconnect: null, authenticated: false });
    await context.close();
  });
});
