// The real page in the update test host (the shipped sources, with the updater's endpoint and key
// taken from the environment; see support/updater_settings_from_env.cpp) against a loopback stub
// that serves the manifest and a package signed at test time with the minisign tool. Each user runs
// the host from a user-level install: <data>/murmelo/versions/<version>/ plus a `current` link.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { chmod, copyFile, mkdir, readFile, readlink, readdir, symlink, writeFile } from 'node:fs/promises';
import http from 'node:http';
import { once } from 'node:events';
import path from 'node:path';
import { promisify } from 'node:util';
import { Desktop, buildDir, freePort, describeHost, within } from './support/host-harness.mjs';
import { connectToPage } from './support/cdp.mjs';
import { APP_VERSION } from '../../../frontend/version.js';

const run = promisify(execFile);
const BINARY_NAME = 'murmelo-update-test-host';
const updateTestHost = path.join(buildDir, 'client/host', BINARY_NAME);
const NEW_VERSION = `${Number(APP_VERSION.split('.')[0]) + 1}.0.0`;
const SILENT_CHECK_DELAY_MS = 2200;

let desktop;
let keys;

before(async () => {
  desktop = await Desktop.start({ tray: false });
  const dir = path.join(desktop.dir, 'keys');
  await mkdir(dir);
  await run('minisign', ['-G', '-W', '-p', path.join(dir, 'pub'), '-s', path.join(dir, 'sec')]);
  keys = { dir, publicKey: (await readFile(path.join(dir, 'pub'))).toString('base64') };
});

after(async () => {
  await desktop?.stop();
});

// A release: a folder holding a small shell script named like the binary (the real binary is far too
// large for a test package) that notes each start in `marker`, packed as tar.gz and signed.
async function makeRelease(name, marker) {
  const folder = path.join(desktop.dir, `${name}-release`);
  await mkdir(folder, { recursive: true });
  const script = path.join(folder, BINARY_NAME);
  await writeFile(script, `#!/bin/sh\necho "started from $0" >> '${marker}'\n`);
  await chmod(script, 0o755);
  const archive = path.join(desktop.dir, `${name}.tar.gz`);
  await run('tar', ['-czf', archive, '-C', folder, '.']);
  await run('minisign', ['-S', '-s', path.join(keys.dir, 'sec'), '-m', archive, '-t', `version:${NEW_VERSION}`]);
  return { package: await readFile(archive), signature: await readFile(`${archive}.minisig`, 'utf8') };
}

// The update endpoint on loopback; counts the package downloads.
async function startStub(release, { servedPackage = release.package } = {}) {
  const stub = { manifestRequests: [], packageRequests: 0 };
  stub.server = http.createServer((req, res) => {
    if (req.url === '/updates/latest.json') {
      stub.manifestRequests.push(Date.now());
      const base = `http://127.0.0.1:${stub.port}`;
      res.setHeader('content-type', 'application/json');
      res.end(JSON.stringify({
        version: NEW_VERSION, notes: 'Новая версия для проверки', pub_date: '2026-12-01T10:00:00Z',
        platforms: { 'linux-x86_64': { url: `${base}/murmelo.tar.gz`, signature: release.signature } },
      }));
    } else if (req.url === '/murmelo.tar.gz') {
      stub.packageRequests += 1;
      res.setHeader('content-type', 'application/octet-stream');
      res.setHeader('content-length', String(servedPackage.length));
      res.end(servedPackage);
    } else {
      res.statusCode = 404;
      res.end();
    }
  });
  stub.server.listen(0, '127.0.0.1');
  await once(stub.server, 'listening');
  stub.port = stub.server.address().port;
  stub.endpoint = `http://127.0.0.1:${stub.port}/updates/latest.json`;
  return stub;
}

// A user of its own with the host installed at the user level, started from there.
async function startUser(name, stub) {
  const root = path.join(desktop.dir, 'users', name);
  const env = {};
  for (const [key, folder] of [['HOME', 'home'], ['XDG_RUNTIME_DIR', 'runtime'], ['XDG_CONFIG_HOME', 'config'],
    ['XDG_DATA_HOME', 'data'], ['XDG_CACHE_HOME', 'cache']]) {
    env[key] = path.join(root, folder);
    await mkdir(env[key], { recursive: true, mode: 0o700 });
  }
  const install = path.join(env.XDG_DATA_HOME, 'murmelo');
  const running = path.join(install, 'versions', APP_VERSION);
  await mkdir(running, { recursive: true });
  await copyFile(updateTestHost, path.join(running, BINARY_NAME));
  await chmod(path.join(running, BINARY_NAME), 0o755);
  await symlink(`versions/${APP_VERSION}`, path.join(install, 'current'));
  env.MURMELO_TEST_UPDATE_ENDPOINT = stub.endpoint;
  env.MURMELO_TEST_UPDATE_PUBKEY = keys.publicKey;

  const port = await freePort();
  const host = desktop.launch(path.join(running, BINARY_NAME), { debugPort: port, env });
  const page = await connectToPage(port, (url) => url === 'murmelo://app/', 30000);
  await page.waitFor("location.href === 'murmelo://app/' && document.readyState === 'complete'", 20000);
  // Every text the progress area showed, for reading after a fast download.
  await page.evaluate(`(() => {
    window.__percents = [];
    const percent = document.getElementById('updateProgressPercent');
    new MutationObserver(() => window.__percents.push(percent.textContent))
      .observe(percent, { childList: true, characterData: true, subtree: true });
  })()`);
  return { host, page, install, user: root };
}

const dialogShown = "!document.getElementById('updateModal').hidden";

test('with the automatic check on, the dialog opens by itself after start and a good package switches the version and starts it', async () => {
  const marker = path.join(desktop.dir, 'good-started.txt');
  const stub = await startStub(await makeRelease('good', marker));
  let user;
  try {
    user = await startUser('good', stub);
    await user.page.waitFor(dialogShown, 20000);
    // The check is the silent one after start: not before its delay, and without a toast.
    const pageStart = await user.page.evaluate('performance.timeOrigin');
    assert.equal(stub.manifestRequests.length, 1);
    assert.ok(stub.manifestRequests[0] - pageStart >= SILENT_CHECK_DELAY_MS,
      `the check ran ${stub.manifestRequests[0] - pageStart} ms into the page's life`);
    assert.deepEqual(await user.page.evaluate(`[document.getElementById('updateModalVersion').textContent,
      document.getElementById('updateModalNotes').textContent, document.getElementById('toast').textContent]`),
    [NEW_VERSION, 'Новая версия для проверки', '']);

    // "Обновить сейчас" twice: one download, one install, one start of the new version.
    await user.page.evaluate("(() => { const b = document.getElementById('installUpdateBtn'); b.click(); b.click(); })()");
    const result = await within(user.host.exited, 30000, { timedOut: true });
    assert.deepEqual(result, { code: 0, signal: null }, describeHost(user.host));
    await desktop.waitFor(() => readFile(marker, 'utf8').catch(() => null), 10000, 'the new version to start');
    assert.equal(stub.packageRequests, 1);
    assert.equal(await readlink(path.join(user.install, 'current')), `versions/${NEW_VERSION}`);
    assert.deepEqual((await readdir(path.join(user.install, 'versions'))).sort(), [APP_VERSION, NEW_VERSION].sort());
    assert.equal(await readFile(marker, 'utf8'),
      `started from ${path.join(user.install, 'current', BINARY_NAME)}\n`, 'started once, through `current`');
  } finally {
    user?.page.close();
    await desktop.stopHosts();
    stub.server.close();
  }
});

test('a package that does not match its signature is downloaded to 100 %, refused with the error toast, and a retry needs a new check', async () => {
  const marker = path.join(desktop.dir, 'bad-started.txt');
  const release = await makeRelease('bad', marker);
  const stub = await startStub(release, { servedPackage: Buffer.concat([release.package, Buffer.from('tampered')]) });
  let user;
  try {
    user = await startUser('bad', stub);
    await user.page.waitFor(dialogShown, 20000);
    await user.page.evaluate("document.getElementById('installUpdateBtn').click()");
    const toast = await user.page.waitFor(
      "document.getElementById('toast').textContent.startsWith('Ошибка установки') && document.getElementById('toast').textContent", 20000);
    assert.equal(toast, 'Ошибка установки обновления: Подпись пакета обновления не совпадает');
    assert.ok((await user.page.evaluate('window.__percents')).includes('100%'), 'the progress reached 100 %');
    assert.deepEqual(await user.page.evaluate(`[${dialogShown}, document.getElementById('updateProgressWrap').hidden,
      document.getElementById('installUpdateBtn').disabled]`), [true, true, false]);

    // The failed install emptied the host's slot: the next attempt is told to check again.
    await user.page.evaluate("document.getElementById('installUpdateBtn').click()");
    await user.page.waitFor(
      "document.getElementById('toast').textContent.endsWith('Нет подготовленного обновления. Сначала проверь обновления.')", 20000);
    assert.equal(stub.packageRequests, 1);
    assert.equal(await readlink(path.join(user.install, 'current')), `versions/${APP_VERSION}`);
    assert.deepEqual(await readdir(path.join(user.install, 'versions')), [APP_VERSION]);
    await assert.rejects(readFile(marker), { code: 'ENOENT' }, 'nothing of the package ran');
    assert.equal(user.host.exitCode, null, describeHost(user.host));
  } finally {
    user?.page.close();
    await desktop.stopHosts();
    stub.server.close();
  }
});

test('a host that is not a user-level install never downloads and says updates come from the system', async () => {
  const stub = await startStub(await makeRelease('system', path.join(desktop.dir, 'system-started.txt')));
  const port = await freePort();
  const host = desktop.launch(updateTestHost, {
    debugPort: port, env: { MURMELO_TEST_UPDATE_ENDPOINT: stub.endpoint, MURMELO_TEST_UPDATE_PUBKEY: keys.publicKey },
  });
  let page;
  try {
    page = await connectToPage(port, (url) => url === 'murmelo://app/', 30000);
    await page.waitFor("location.href === 'murmelo://app/' && document.readyState === 'complete'", 20000);
    assert.deepEqual(await page.evaluate("murmeloHost.invoke('fetch_update').then(() => 'answered', (e) => String(e))"),
      'Обновления приходят из системного менеджера пакетов: обнови Murmelo через него');
    assert.match(await page.evaluate("murmeloHost.invoke('install_update', { onEvent: new murmeloHost.Channel(() => {}) }).catch(String)"),
      /^Нет подготовленного обновления/);
    assert.deepEqual([stub.manifestRequests.length, stub.packageRequests], [0, 0]);
    assert.equal(host.exitCode, null, describeHost(host));
  } finally {
    page?.close();
    await desktop.stopHosts();
    stub.server.close();
  }
});
