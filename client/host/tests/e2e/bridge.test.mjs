// The command bridge as the page sees it, in the real host: the frozen
// global, argument checks before any command runs, the fetch of our own
// scheme, and what the splash and foreign documents may not do.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Desktop, fixtureHostBinary, freePort, describeHost } from './support/host-harness.mjs';
import { connectToPage } from './support/cdp.mjs';
import { APP_VERSION } from '../../../frontend/version.js';

let desktop;
let host;
let page;
let splash;

before(async () => {
  desktop = await Desktop.start({ tray: false });
  const port = await freePort();
  host = desktop.launch(fixtureHostBinary, { debugPort: port });
  page = await connectToPage(port, (url) => url === 'murmelo://app/');
  splash = await connectToPage(port, (url) => url === 'murmelo://app/splash.html');
  await page.waitFor('window.fixtureLoaded === true');
  await splash.waitFor("document.readyState === 'complete'");
});

after(async () => {
  page?.close();
  splash?.close();
  await desktop?.stop();
});

const settle = (expression) => `(${expression}).then((value) => ({ value }), (error) => ({ error }))`;

test('the splash gets no bridge and no capture permission; the main page gets both', async () => {
  assert.deepEqual(
    await splash.evaluate("[typeof window.murmeloHost, typeof window.qt, typeof window.QWebChannel]"),
    ['undefined', 'undefined', 'undefined'],
  );
  const capture = "navigator.mediaDevices.getUserMedia({ audio: true }).then((s) => { s.getTracks().forEach((t) => t.stop()); return 'granted'; }, (e) => e.name)";
  assert.equal(await splash.evaluate(capture), 'NotAllowedError');
  assert.equal(await page.evaluate(capture), 'granted');
});

test('murmeloHost is a frozen global with invoke, appVersion and Channel', async () => {
  assert.deepEqual(
    await page.evaluate(`(() => {
      const d = Object.getOwnPropertyDescriptor(window, 'murmeloHost');
      window.murmeloHost = null;
      murmeloHost.invoke = null;
      return [d.writable, d.configurable, Object.isFrozen(murmeloHost), typeof murmeloHost.invoke,
              typeof murmeloHost.Channel, typeof window.QWebChannel];
    })()`),
    [false, false, true, 'function', 'function', 'undefined'],
  );
  assert.equal(await page.evaluate('murmeloHost.appVersion()'), APP_VERSION);
});

test('calls are answered with a result or the plain error text', async () => {
  const cases = [
    ["murmeloHost.invoke('finish_startup')", { value: null }],
    ["murmeloHost.invoke('finish_startup', {})", { value: null }],
    ["murmeloHost.invoke('open_external_url', {})", { error: 'Команда open_external_url: аргумент url отсутствует' }],
    ["murmeloHost.invoke('open_external_url', { url: 42 })", { error: 'Команда open_external_url: аргумент url должен быть строкой' }],
    ["murmeloHost.invoke('open_external_url', { url: 'ftp://example.invalid/' })", { error: 'Разрешены только http/https ссылки' }],
    ["murmeloHost.invoke('show_message_notification', { title: 'x' })", { error: 'Команда show_message_notification: аргумент body отсутствует' }],
    ["murmeloHost.invoke('play_notification_sound', { kind: 'message', soundSet: 'soft', volume: '1' })", { error: 'Команда play_notification_sound: аргумент volume должен быть числом' }],
    ["murmeloHost.invoke('no_such_command')", { error: 'Неизвестная команда: no_such_command' }],
    // This host runs from the build folder, not from a user-level install: it never downloads.
    ["murmeloHost.invoke('fetch_update')", { error: 'Обновления приходят из системного менеджера пакетов: обнови Murmelo через него' }],
    ["murmeloHost.invoke('install_update', { onEvent: new murmeloHost.Channel(() => {}) })", { error: 'Нет подготовленного обновления. Сначала проверь обновления.' }],
    ["(() => { const a = {}; a.self = a; return murmeloHost.invoke('finish_startup', a); })()", { error: 'Аргументы команды нельзя передать хосту' }],
  ];
  for (const [call, expected] of cases) {
    assert.deepEqual(await page.evaluate(settle(call)), expected, call);
  }
  // Concurrent calls each get their own answer.
  assert.deepEqual(
    await page.evaluate(`Promise.all([
      ${settle("murmeloHost.invoke('open_external_url', {})")},
      ${settle("murmeloHost.invoke('finish_startup')")},
      ${settle("murmeloHost.invoke('no_such_command')")},
    ])`),
    [
      { error: 'Команда open_external_url: аргумент url отсутствует' },
      { value: null },
      { error: 'Неизвестная команда: no_such_command' },
    ],
  );
});

test('fetch of the page origin goes through the host, with status and content type', async () => {
  assert.deepEqual(
    await page.evaluate("fetch('data.json').then(async (r) => [r.ok, r.status, r.headers.get('content-type'), await r.json()])"),
    [true, 200, 'application/json', { fixture: 'данные', bytes: [1, 2, 3] }],
  );
  assert.deepEqual(
    await page.evaluate("fetch(new Request('murmelo://app/style.css')).then(async (r) => [r.status, r.headers.get('content-type'), (await r.arrayBuffer()).byteLength > 0, r.url])"),
    [200, 'text/css', true, 'murmelo://app/style.css'],
  );
  assert.equal(
    await page.evaluate("(() => { const c = new AbortController(); c.abort(); return fetch('data.json', { signal: c.signal }).then(() => 'resolved', (e) => e.name); })()"),
    'AbortError',
  );
  // Other addresses still use the engine's own fetch (nothing listens here).
  assert.equal(
    await page.evaluate("fetch('http://127.0.0.1:9/').then(() => 'resolved', (e) => e.constructor.name)"),
    'TypeError',
  );
});

test('the main view stays on the page origin: web links go to the browser, nothing else leaves', async () => {
  const windowsBefore = (await desktop.windows()).length;
  await page.evaluate("document.getElementById('outsideLink').click()", { userGesture: true });
  await page.evaluate("document.getElementById('newWindowLink').click()", { userGesture: true });
  await page.evaluate("location.href = 'data:text/html,<title>x</title>'");
  await page.evaluate("location.href = 'file:///etc/hostname'");
  await page.evaluate("location.href = 'https://example.invalid/scripted'");
  // Scripts may not open windows at all.
  await page.evaluate("void window.open('https://example.invalid/popup')");
  // A web link last: whatever of the above had left the page, earlier, is written down by the time it is.
  await page.evaluate("location.href = 'https://example.invalid/last'");
  await desktop.waitFor(async () => (await desktop.openedLinks()).includes('https://example.invalid/last'), 5000, 'the links to be opened');
  assert.deepEqual(await desktop.openedLinks(), [
    'https://example.invalid/page',
    'https://example.invalid/other',
    'https://example.invalid/scripted',
    'https://example.invalid/last',
  ]);
  assert.deepEqual(
    await page.evaluate("[location.href, window.fixtureLoaded, typeof murmeloHost]"),
    ['murmelo://app/', true, 'object'],
  );
  assert.equal((await desktop.windows()).length, windowsBefore, 'no new window');
  assert.equal(host.exitCode, null, describeHost(host));
});
