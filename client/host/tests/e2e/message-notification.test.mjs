// The shipped host with its real page, signed in against the real server: a direct message that
// arrives while the main window is hidden raises a desktop notification under the application's
// name, with the sender and the text, on a private session bus served by a capturing daemon.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { Desktop, hostBinary, freePort, describeHost } from './support/host-harness.mjs';
import { connectToPage } from './support/cdp.mjs';
import { PrivateSession, capturePath, waitForLine } from '../integration/lib/private-session.mjs';
import { api, befriend, registerUser, serverBinaryExists, startServer } from '../../../../tests/support/server.mjs';

const missing = !serverBinaryExists() ? 'murmelo-server is not built' : (!existsSync(capturePath) ? 'the notification capture is not built' : false);

let desktop;
let session;
let server;

before(async () => {
  if (missing) return;
  desktop = await Desktop.start();
  session = await PrivateSession.create();
  await session.startBus();
  desktop.env.DBUS_SESSION_BUS_ADDRESS = session.env.DBUS_SESSION_BUS_ADDRESS;
  server = await startServer({ allowOrigins: ['murmelo://app'] });
});

after(async () => {
  await desktop?.stop();
  await session?.stop();
  await server?.stop();
});

// The packaged configuration names another server; the page is pointed at the test's server before
// its own scripts run, the way a packager would have written it.
function configOverride() {
  const config = { serverUrl: server.url, serverKey: server.key, defaultRoom: 'main' };
  return `Object.defineProperty(window, 'MURMELO_CONFIG', { value: Object.freeze(${JSON.stringify(config)}), writable: false, configurable: false });`;
}

test('a message to a hidden window raises a desktop notification with the sender and the text', { skip: missing }, async () => {
  const anna = await registerUser(server, { nickname: 'Анна Пишет' });
  const boris = await registerUser(server, { nickname: 'Борис Читает' });
  await befriend(server, anna, boris);
  const daemon = session.spawnChild(capturePath, []);
  await waitForLine(daemon, (line) => line === 'ready', 'the notification daemon');

  const port = await freePort();
  const host = desktop.launch(hostBinary, { debugPort: port });
  let page;
  try {
    page = await connectToPage(port, (url) => url === 'murmelo://app/');
    await page.waitFor("document.readyState === 'complete'", 20000);
    // The engine runs scripts added for new documents only once the page domain is enabled.
    await page.send('Page.enable');
    await page.send('Page.addScriptToEvaluateOnNewDocument', { source: configOverride() });
    await page.evaluate(`localStorage.setItem('murmeloSessionToken', ${JSON.stringify(boris.token)})`);
    await page.send('Page.reload', { ignoreCache: true });
    await page.waitFor("document.getElementById('connectionStatus')?.classList.contains('online') && document.documentElement.classList.contains('startup-ready')", 20000);
    assert.equal(await page.evaluate('window.MURMELO_CONFIG.serverUrl'), server.url);

    // Closing the main window only hides it; the page keeps its connection.
    const shown = await desktop.waitFor(async () => {
      const main = await desktop.mainWindow();
      return main?.mapped ? main : null;
    }, 20000, 'the main window');
    await desktop.requestClose(shown.id);
    await desktop.waitFor(async () => !(await desktop.mainWindow())?.mapped, 10000, 'the main window to hide');
    await page.waitFor("document.visibilityState === 'hidden' || !document.hasFocus()", 10000);

    const sent = await api(server, 'POST', `/api/dm/${boris.user.id}`, { token: anna.token, body: { text: 'Ты <b>где</b>? Жду & скучаю' } });
    assert.ok(sent.status < 300, sent.text);

    const line = await waitForLine(daemon, (l) => l.startsWith('{'), 'the desktop notification', 15000);
    const shownNotification = JSON.parse(line);
    assert.equal(shownNotification.appName, 'Murmelo');
    assert.equal(shownNotification.summary, 'Анна Пишет');
    assert.equal(shownNotification.body, 'Ты <b>где</b>? Жду & скучаю');
    assert.equal(shownNotification.hints['desktop-entry'], 'local.murmelo');
    assert.equal(await page.evaluate('document.title'), '(1) Murmelo');
    // The hidden window's own title follows, for the taskbar and the window list.
    await desktop.waitFor(async () => (await desktop.x('getwindowname', shown.id)).stdout.trim() === '(1) Murmelo', 10000, 'the window title with the count');
  } catch (error) {
    error.message += `\n${describeHost(host)}`;
    throw error;
  } finally {
    page?.close();
    await desktop.stopHosts();
  }
});
