// One running copy per user, the tray icon and its menu, and what survives a
// restart (the page's local storage).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, rmSync } from 'node:fs';
import path from 'node:path';
import { Desktop, fixtureHostBinary, sleep, describeHost, within } from './support/host-harness.mjs';

let desktop;

before(async () => {
  desktop = await Desktop.start();
});

after(async () => {
  await desktop?.stop();
});

const startHost = () => desktop.startFixtureHost();

async function reveal(page) {
  assert.equal(await page.evaluate("murmeloHost.invoke('finish_startup')"), null);
  return desktop.waitFor(async () => {
    const w = await desktop.mainWindow();
    return w?.mapped && w;
  }, 5000, 'the main window');
}

async function secondStart() {
  const second = desktop.launch(fixtureHostBinary);
  const result = await within(second.exited, 20000, { timedOut: true });
  assert.notEqual(result.timedOut, true, 'the second process did not end');
  assert.equal(result.code, 0, describeHost(second));
  return second;
}

async function hidden() {
  return !(await desktop.mainWindow())?.mapped;
}

test('a second start hands over to the running copy and ends without a window of its own', async () => {
  const { host, page } = await startHost();
  try {
    // During start-up: the splash stays, the main window is left alone.
    const before = await desktop.windows();
    await secondStart();
    assert.ok(await desktop.splashWindow(), 'splash still shown');
    assert.ok(await hidden(), 'main window left hidden during start-up');
    assert.equal((await desktop.windows()).length, before.length, 'no new window');

    // After start-up: a hidden main window comes back, focused.
    const main = await reveal(page);
    await desktop.requestClose(main.id);
    await desktop.waitFor(hidden, 5000, 'the main window to hide');
    await secondStart();
    await desktop.waitFor(async () => (await desktop.mainWindow())?.mapped, 5000, 'the main window to return');
    await desktop.waitFor(async () => (await desktop.focusedWindow()) === main.id, 5000, 'focus on the main window');
    assert.equal(host.exitCode, null, describeHost(host));
  } finally {
    page.close();
    await desktop.stopHosts();
  }
});

test('a socket file left by a copy that died does not block the next start', async () => {
  const socketPath = path.join(desktop.env.XDG_RUNTIME_DIR, 'murmelo-single-instance');
  // A Unix socket bound by a process that then died without removing it.
  rmSync(socketPath, { force: true });
  execFileSync(process.execPath, [
    '-e',
    `require('node:net').createServer().listen(${JSON.stringify(socketPath)}, () => process.exit(0))`,
  ]);
  assert.ok(existsSync(socketPath));
  const { host, page } = await startHost();
  try {
    await reveal(page);
    assert.equal(host.exitCode, null, describeHost(host));
    // The new copy owns the name: another start hands over to it.
    await secondStart();
  } finally {
    page.close();
    await desktop.stopHosts();
  }
});

test('tray: left click restores, right click opens the menu, its items restore and quit with code 0; storage survives', async () => {
  const started = await startHost();
  const { splash } = started;
  let { host, page } = started;
  try {
    const main = await reveal(page);
    await page.evaluate("localStorage.setItem('murmeloFixtureKey', 'сохранено')");
    // Past the fail-safe reveal (the host's own real-time timer), so that only the tray brings the window back.
    await sleep(Math.max(0, splash.seenAt + 9000 - Date.now()));
    const icon = await desktop.waitFor(() => desktop.trayIcon(), 10000, 'the tray icon');

    // Left click on a hidden window: back and focused, no menu; like any button, on the release.
    await desktop.requestClose(main.id);
    await desktop.waitFor(hidden, 5000, 'the main window to hide');
    await desktop.x('mousemove', '--window', icon.id, '8', '8', 'mousedown', '1');
    await sleep(700); // an absence: nothing marks the moment a wrong restore would have come
    assert.ok(await hidden(), 'the press alone does not restore');
    await desktop.x('mouseup', '1');
    await desktop.waitFor(async () => (await desktop.mainWindow())?.mapped, 5000, 'left click to restore');
    await desktop.waitFor(async () => (await desktop.focusedWindow()) === main.id, 5000, 'focus after left click');
    assert.equal(await desktop.trayMenu(), undefined, 'no menu on left click');

    // Right click: the menu opens and the hidden window stays hidden.
    await desktop.requestClose(main.id);
    await desktop.waitFor(hidden, 5000, 'the main window to hide');
    await desktop.openTrayMenu(icon);
    assert.ok(await hidden(), 'right click does not restore');
    // First item, "Открыть Murmelo".
    await desktop.x('key', 'Down', 'Return');
    await desktop.waitFor(async () => (await desktop.mainWindow())?.mapped, 5000, 'the menu item to restore');

    // Last item, "Полностью закрыть": the process ends with code 0.
    await desktop.openTrayMenu(icon);
    await desktop.x('key', 'Up', 'Return');
    const result = await within(host.exited, 15000, { timedOut: true });
    assert.deepEqual(result, { code: 0, signal: null }, describeHost(host));
    page.close();

    // The next start sees what the page stored.
    ({ host, page } = await startHost());
    assert.equal(await page.evaluate("localStorage.getItem('murmeloFixtureKey')"), 'сохранено');
  } finally {
    page.close();
    await desktop.stopHosts();
  }
});

test("the system's stop request ends the host cleanly: code 0, storage kept, instance socket removed", async () => {
  const socketPath = path.join(desktop.env.XDG_RUNTIME_DIR, 'murmelo-single-instance');
  let { host, page } = await startHost();
  try {
    await page.evaluate("localStorage.setItem('murmeloStopKey', 'до выхода')");
    assert.ok(existsSync(socketPath));
    process.kill(host.pid, 'SIGTERM');
    const result = await within(host.exited, 15000, { timedOut: true });
    assert.deepEqual(result, { code: 0, signal: null }, describeHost(host));
    assert.equal(existsSync(socketPath), false, 'the instance socket is removed');
    page.close();

    ({ host, page } = await startHost());
    assert.equal(await page.evaluate("localStorage.getItem('murmeloStopKey')"), 'до выхода');
  } finally {
    page.close();
    await desktop.stopHosts();
  }
});
