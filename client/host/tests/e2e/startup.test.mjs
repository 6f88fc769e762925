// Start-up hand-off between splash and main window, the close handler and
// the fail-safe reveal, on the fixture page (which never reveals by itself).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Desktop, sleep, describeHost } from './support/host-harness.mjs';

const FAIL_SAFE_MS = 8000;
let desktop;

before(async () => {
  desktop = await Desktop.start();
});

after(async () => {
  await desktop?.stop();
});

const startHost = () => desktop.startFixtureHost();

test('finish_startup reveals the focused main window, closes the splash; closing hides it; the fail-safe shows it again', async (t) => {
  const { host, page, splash } = await startHost();
  try {
    assert.equal(splash.mapped, true);
    assert.equal((await desktop.mainWindow())?.mapped ?? false, false, 'main window starts hidden');
    // The splash is centred on the 1600x1000 screen.
    assert.deepEqual([splash.x, splash.y], [(1600 - 440) / 2, (1000 - 280) / 2]);

    assert.equal(await page.evaluate("murmeloHost.invoke('finish_startup')"), null);
    const main = await desktop.waitFor(async () => {
      const w = await desktop.mainWindow();
      return w?.mapped && w;
    }, 5000, 'the main window');
    assert.deepEqual([main.x, main.y], [(1600 - 1240) / 2, (1000 - 760) / 2]);
    await desktop.waitFor(async () => (await desktop.focusedWindow()) === main.id, 5000, 'focus on the main window');
    await desktop.waitFor(async () => !(await desktop.splashWindow()), 5000, 'the splash to close');

    // A second call, with the splash already gone, still succeeds.
    assert.equal(await page.evaluate("murmeloHost.invoke('finish_startup')"), null);

    // The close button only hides the window; the page and the process live on.
    await desktop.requestClose(main.id);
    await desktop.waitFor(async () => !(await desktop.mainWindow())?.mapped, 5000, 'the main window to hide');
    assert.equal(host.exitCode, null, describeHost(host));
    assert.equal(await page.evaluate('window.fixtureLoaded'), true);

    // Hidden before the fail-safe fired: the fail-safe shows it again. The
    // timer starts with the windows, so the splash's appearance bounds it.
    if (Date.now() - splash.seenAt > FAIL_SAFE_MS - 1000) {
      t.diagnostic('machine too slow to hide the window before the fail-safe; that part was not checked');
      return;
    }
    await desktop.waitFor(async () => (await desktop.mainWindow())?.mapped, FAIL_SAFE_MS + 5000, 'the fail-safe reveal');
    assert.ok(Date.now() - host.startedAt >= FAIL_SAFE_MS - 500, 'shown again by the fail-safe, not earlier');
    assert.equal(host.exitCode, null, describeHost(host));
  } finally {
    page.close();
    await desktop.stopHosts();
  }
});

test('a page that never calls finish_startup is revealed by the fail-safe after about 8 seconds', async () => {
  const { host, page } = await startHost();
  try {
    // Meanwhile the hidden page runs at full pace: its start-up waits and, later in the tray, its
    // connection timers depend on it. A throttled page would get one timer a second.
    const timers = await page.evaluate(`(async () => {
      const hidden = document.visibilityState === 'hidden';
      const started = performance.now();
      // The page's own timer pace is what is measured here.
      for (let i = 0; i < 10; i++) await new Promise((resolve) => setTimeout(resolve, 20));
      return { hidden, elapsed: performance.now() - started };
    })()`);
    assert.equal(timers.hidden, true);
    assert.ok(timers.elapsed < 2000, `ten 20 ms timers took ${Math.round(timers.elapsed)} ms in the hidden page`);

    // The host's fail-safe runs on real time: only waiting shows it has not fired early.
    await sleep(Math.max(0, FAIL_SAFE_MS - 1500 - (Date.now() - host.startedAt)));
    assert.equal((await desktop.mainWindow())?.mapped ?? false, false, 'still hidden shortly before the fail-safe');
    assert.ok(await desktop.splashWindow(), 'splash still up shortly before the fail-safe');

    const main = await desktop.waitFor(async () => {
      const w = await desktop.mainWindow();
      return w?.mapped && w;
    }, 10000, 'the fail-safe reveal');
    await desktop.waitFor(async () => (await desktop.focusedWindow()) === main.id, 5000, 'focus on the main window');
    await desktop.waitFor(async () => !(await desktop.splashWindow()), 5000, 'the splash to close');
    assert.equal(host.exitCode, null, describeHost(host));
  } finally {
    page.close();
    await desktop.stopHosts();
  }
});
