// Global shortcuts in the real host on X11: the page registers keys through the bridge and hears them
// while another X window has the focus, and that window still receives the keys.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { Desktop, fixtureHostBinary, freePort, describeHost } from './support/host-harness.mjs';
import { connectToPage } from './support/cdp.mjs';

let desktop;
let host;
let page;
let other;

const settle = (expression) => `(${expression}).then((value) => ({ value }), (error) => ({ error }))`;

// An ordinary X client that prints the keys it receives, standing for another program in front.
function startOtherWindow(env) {
  const child = spawn('xev', ['-event', 'keyboard', '-name', 'murmelo-other-window'], { env, detached: true, stdio: ['ignore', 'pipe', 'ignore'] });
  child.output = '';
  child.stdout.on('data', (d) => (child.output += d));
  return child;
}

before(async () => {
  desktop = await Desktop.start({ tray: false });
  const port = await freePort();
  host = desktop.launch(fixtureHostBinary, { debugPort: port });
  page = await connectToPage(port, (url) => url === 'murmelo://app/');
  await page.waitFor('window.fixtureLoaded === true');
  // Shown now, so that the fail-safe reveal later leaves the focus alone.
  await page.evaluate("murmeloHost.invoke('finish_startup')");
  other = startOtherWindow(desktop.env);
  const id = await desktop.waitFor(async () => (await desktop.x('search', '--name', '^murmelo-other-window$')).stdout.trim().split('\n')[0], 10000, 'the other window');
  await desktop.x('windowfocus', '--sync', id);
  assert.equal(await desktop.focusedWindow(), id);
  await page.evaluate(`(() => {
    window.heard = [];
    window.listen = (shortcut) => murmeloHost.globalShortcut.register(shortcut, (e) => heard.push(e.shortcut + ':' + e.state));
  })()`);
});

after(async () => {
  if (other && other.exitCode === null) {
    try {
      process.kill(-other.pid, 'SIGTERM');
    } catch {
      /* gone */
    }
  }
  page?.close();
  await desktop?.stop();
});

async function heardAtLeast(count) {
  await desktop.waitFor(async () => (await page.evaluate('heard.length')) >= count, 10000, `${count} shortcut events`);
  return page.evaluate('heard');
}

test('keys pressed in another window arrive as Pressed and Released, and that window still gets them', async () => {
  for (const shortcut of ['F8', 'Control+Shift+K', 'Numpad5']) {
    assert.deepEqual(await page.evaluate(settle(`listen('${shortcut}')`)), { value: null }, shortcut);
  }
  await desktop.x('keydown', 'F8');
  await desktop.x('keyup', 'F8');
  await desktop.x('key', 'ctrl+shift+k');
  await desktop.x('key', 'shift+F8'); // F8 with a modifier it does not name: not the shortcut
  await desktop.x('key', 'KP_Begin'); // the keypad's 5 key with NumLock off
  assert.deepEqual(await heardAtLeast(6), [
    'F8:Pressed', 'F8:Released', 'Control+Shift+K:Pressed', 'Control+Shift+K:Released', 'Numpad5:Pressed', 'Numpad5:Released',
  ], describeHost(host));
  assert.equal(await desktop.focusedWindow(), (await desktop.x('search', '--name', '^murmelo-other-window$')).stdout.trim().split('\n')[0]);
  await desktop.waitFor(() => /KeyRelease event[\s\S]*keysym 0x\w+, F8\)/.test(other.output), 5000, 'the other window to see F8');
});

test('a changed fragment keeps the shortcuts; unregistering stops the events', async () => {
  await page.evaluate("location.hash = '#post=1'");
  assert.deepEqual(await page.evaluate(settle("murmeloHost.globalShortcut.isRegistered('F8')")), { value: true });
  await page.evaluate('heard.length = 0');
  assert.deepEqual(await page.evaluate(settle("murmeloHost.globalShortcut.unregister('F8')")), { value: null });
  assert.deepEqual(await page.evaluate(settle("murmeloHost.globalShortcut.isRegistered('F8')")), { value: false });
  await desktop.x('keydown', 'F8');
  await desktop.x('keyup', 'F8');
  // Events arrive in key order: once the later key is heard, F8 would have been heard before it.
  await desktop.x('key', 'ctrl+shift+k');
  assert.deepEqual(await heardAtLeast(2), ['Control+Shift+K:Pressed', 'Control+Shift+K:Released']);
});

test('names the page cannot register are refused with a reason', async () => {
  const cases = [
    ["listen('CapsLock')", { error: 'Эту клавишу нельзя назначить глобально: CapsLock' }],
    ["listen('Hyper+F8')", { error: 'Неизвестный модификатор в сочетании: Hyper' }],
    ["listen('')", { error: 'Пустое сочетание клавиш' }],
    ["murmeloHost.globalShortcut.register('F9', 'not a function')", { error: 'Нужен обработчик сочетания клавиш' }],
    ["murmeloHost.invoke('register_global_shortcut', { shortcut: 8 })", { error: 'Команда register_global_shortcut: аргумент shortcut должен быть строкой' }],
    ["murmeloHost.globalShortcut.isRegistered('CapsLock')", { value: false }],
  ];
  for (const [call, expected] of cases) assert.deepEqual(await page.evaluate(settle(call)), expected, call);
});

test('a reloaded page starts without the shortcuts of the old one', async () => {
  assert.deepEqual(await page.evaluate(settle("murmeloHost.globalShortcut.isRegistered('Control+Shift+K')")), { value: true });
  await page.evaluate('window.fixtureLoaded = false; location.reload()');
  await page.waitFor('window.fixtureLoaded === true && typeof window.murmeloHost === "object"');
  assert.deepEqual(await page.evaluate(settle("murmeloHost.globalShortcut.isRegistered('Control+Shift+K')")), { value: false });
});
