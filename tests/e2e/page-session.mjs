// Shared set-up for page tests between real users: the real server on loopback, the page served
// from its own loopback origin (allowed by the server), and signing in through the page's form.
import { startPageServer } from '../support/page-server.mjs';
import { befriend, registerUser, startServer, serverBinaryExists } from '../support/server.mjs';
import { launchBrowser, newContextPage, closeAll } from '../support/browser.mjs';
import { peerConnectionSpy, openVoicePreview, waitForJoined } from '../support/voice.mjs';
import { inHostEngine, HOST_PAGE_ORIGIN } from '../support/engine.mjs';

export const serverMissing = serverBinaryExists() ? false : 'murmelo-server is not built (set MURMELO_BUILD_DIR)';

/** The real server and the page served beside it; `serverOptions` go to startServer (admins, ...). */
export async function startStack(serverOptions = {}) {
  const pageServer = await startPageServer({});
  let server = null;
  try {
    server = await startServer({ ...serverOptions, allowOrigins: [inHostEngine ? HOST_PAGE_ORIGIN : pageServer.url] });
    pageServer.setConfig({ serverUrl: server.url, serverKey: server.key, defaultRoom: 'main' });
    const browser = await launchBrowser({ pageServer });
    return {
      pageServer,
      server,
      browser,
      async stop() {
        await closeAll();
        await server.stop();
        await pageServer.close();
      },
    };
  } catch (error) {
    await closeAll();
    await server?.stop();
    await pageServer.close();
    throw error;
  }
}

/**
 * Waits until the page shows the application, its realtime connection is up and the first connection has
 * settled: with no conversation open it ends on the voice view, so a test that moves on earlier (after a
 * sign-in the start-up curtain is long gone) would have its own navigation overtaken.
 */
export async function waitForApp(page) {
  await page.waitForSelector('#appShell:not([hidden])', { timeout: 15000 });
  await page.waitForSelector('#connectionStatus.online', { state: 'attached', timeout: 15000 });
  await page.waitForFunction(() => document.documentElement.classList.contains('startup-ready'), null, { timeout: 15000 });
  await page.waitForFunction(() => document.body.dataset.contentView === 'voice', null, { timeout: 15000 });
}

/** Shows the friends page the way a user gets there (the first connection opens the voice view). */
export async function openFriendsPage(page) {
  await page.click('#mrFriendsRail');
  await page.waitForSelector('#mrFriendsPage', { state: 'visible' });
}

/**
 * A new browser context signed in as `user` through the sign-in form; `initScripts` run before any page
 * script (see newContextPage).
 */
export async function signInPage(stack, user, { viewport = { width: 1280, height: 800 }, context, initScripts = [] } = {}) {
  const opened = context
    ? { context, page: await context.newPage(), consoleErrors: [] }
    : await newContextPage(stack.browser, { viewport, initScripts });
  const { page } = opened;
  page.on('dialog', (dialog) => dialog.accept());
  await page.goto(`${stack.pageServer.url}/index.html`);
  await page.waitForSelector('#loginLoginInput', { state: 'visible', timeout: 15000 });
  await page.fill('#loginLoginInput', user.login);
  await page.fill('#loginPasswordInput', user.password);
  await page.click('#loginSubmitBtn');
  await waitForApp(page);
  await openFriendsPage(page);
  return opened;
}

/** Two new users who are friends, each signed in on a page of their own: { anna, boris, a, b }. */
export async function signInTwoFriends(stack, [annaNickname, borisNickname]) {
  const anna = await registerUser(stack.server, { nickname: annaNickname });
  const boris = await registerUser(stack.server, { nickname: borisNickname });
  await befriend(stack.server, anna, boris);
  return { anna, boris, a: await signInPage(stack, anna), b: await signInPage(stack, boris) };
}

/**
 * Signs `user` in on a new context of `browser` (with the peer connection spy) and joins the open voice
 * channel of `setup` (tests/support/voice.mjs `buildVoiceGuild`) by clicking, as a user does.
 */
export async function signInAndJoinVoice(stack, browser, user, setup, viewport = { width: 1280, height: 800 }) {
  const context = await browser.newContext({ viewport });
  const spy = peerConnectionSpy();
  await context.addInitScript(spy.fn, spy.arg);
  const { page } = await signInPage(stack, user, { context });
  await openVoicePreview(page, setup.guild.name, 'Эфир');
  await page.click('#mrPreviewJoin');
  await waitForJoined(page, setup.open.id);
  return page;
}

/** Sends a text from the open conversation's composer, as a user does. */
export async function sendChatText(page, text) {
  await page.fill('#chatInput', text);
  await page.press('#chatInput', 'Enter');
  await page.waitForFunction(() => document.getElementById('chatInput').value === '');
}

/** Opens the direct conversation with a friend from the friends page and waits for its history. */
export async function openFriendChat(page, nickname) {
  await page.click('#mrFriendsRail');
  await page.locator('#friendsList .friend-row', { hasText: nickname }).locator('.friend-open').click();
  await page.waitForFunction((name) => document.getElementById('chatRoomName').textContent === `@ ${name}`, nickname);
  // The history has landed once the loading placeholder is gone.
  await page.waitForFunction(() => !document.querySelector('#chatMessages .chat-empty')?.textContent.startsWith('Загружаем'));
}

/** Pastes a drawn PNG picture of the given size into the open conversation's composer. */
export async function pasteChatPicture(page, width, height) {
  await page.evaluate(async ([w, h]) => {
    const canvas = document.createElement('canvas');
    canvas.width = w;
    canvas.height = h;
    const context = canvas.getContext('2d');
    context.fillStyle = '#2a8';
    context.fillRect(0, 0, w, h);
    context.fillStyle = '#fff';
    context.fillRect(w / 8, h / 5, w / 4, h / 2.5);
    const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
    const data = new DataTransfer();
    data.items.add(new File([blob], 'paste.png', { type: 'image/png' }));
    const input = document.getElementById('chatInput');
    input.focus();
    input.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, [width, height]);
}
