// The shipped binary with the real page: it starts, serves the page with the
// bridge, comes up, and ends through the tray with code 0. The page's own
// behaviour is covered by the page's tests.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Desktop, hostBinary, freePort, describeHost, within } from './support/host-harness.mjs';
import { connectToPage } from './support/cdp.mjs';
import { APP_VERSION } from '../../../frontend/version.js';

let desktop;

before(async () => {
  desktop = await Desktop.start();
});

after(async () => {
  await desktop?.stop();
});

test('the real host starts with its page, reveals the main window and quits from the tray', async () => {
  const port = await freePort();
  const host = desktop.launch(hostBinary, { debugPort: port });
  let page;
  try {
    await desktop.waitFor(() => desktop.splashWindow(), 20000, 'the splash window');
    page = await connectToPage(port, (url) => url === 'murmelo://app/');
    // The target list may name the address before the page's own document replaced the initial blank one.
    await page.waitFor("location.href === 'murmelo://app/' && document.readyState === 'complete'", 20000);
    assert.deepEqual(
      await page.evaluate("[typeof murmeloHost.invoke, typeof window.MURMELO_CONFIG, document.querySelector('meta[http-equiv=\"Content-Security-Policy\"]') !== null]"),
      ['function', 'object', true],
    );
    assert.equal(await page.evaluate('murmeloHost.appVersion()'), APP_VERSION);

    // With no stored session the page shows the sign-in screen and asks to be shown itself, well before
    // its own 7 s fail-safe. The page's clock tells when the window came up (or, if it already had, an
    // upper bound), free of the delay of looking at the window from outside.
    await page.evaluate(`window.__shownAt = document.visibilityState === 'visible' ? performance.now() : null;
      document.addEventListener('visibilitychange', () => {
        if (document.visibilityState === 'visible') window.__shownAt ??= performance.now();
      });`);
    await desktop.waitFor(async () => (await desktop.mainWindow())?.mapped, 20000, 'the main window');
    const shownAt = await page.waitFor('window.__shownAt', 5000);
    assert.ok(shownAt < 5000, `the main window came up ${Math.round(shownAt)} ms into the page's start-up`);
    await desktop.waitFor(async () => !(await desktop.splashWindow()), 5000, 'the splash to close');
    await page.waitFor("!document.getElementById('startupCurtain')", 5000);
    assert.deepEqual(
      await page.evaluate("['authScreen', 'passwordChangeScreen', 'appShell'].map((id) => document.getElementById(id).hidden)"),
      [false, true, true],
    );

    const icon = await desktop.waitFor(() => desktop.trayIcon(), 10000, 'the tray icon');
    await desktop.openTrayMenu(icon);
    await desktop.x('key', 'Up', 'Return');
    const result = await within(host.exited, 15000, { timedOut: true });
    assert.deepEqual(result, { code: 0, signal: null }, describeHost(host));
    assert.doesNotMatch(host.output, /error while running Murmelo|application icon missing/, describeHost(host));
  } finally {
    page?.close();
    await desktop.stopHosts();
  }
});
