// Shortly after start the host points the user's existing menu entry at the running binary and at an
// icon written for this version, once per version; a launcher that does not exist is never created.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readFile, writeFile, stat } from 'node:fs/promises';
import path from 'node:path';
import { Desktop, fixtureHostBinary } from './support/host-harness.mjs';
import { APP_VERSION } from '../../../frontend/version.js';

let desktop;

before(async () => {
  desktop = await Desktop.start();
});

after(async () => {
  await desktop?.stop();
});

test('the menu entry is rewritten to this binary and this version\'s icon, and the marker names the version', async () => {
  const applications = path.join(desktop.env.XDG_DATA_HOME, 'applications');
  const entry = path.join(applications, 'murmelo.desktop');
  await mkdir(applications, { recursive: true });
  await writeFile(entry, '[Desktop Entry]\nType=Application\nName=Murmelo\nExec=/gone/murmelo %U\nIcon=murmelo\n');
  const iconDir = path.join(desktop.env.XDG_DATA_HOME, 'murmelo', 'shortcut-icons');
  try {
    await desktop.startFixtureHost();
    const marker = path.join(iconDir, 'shortcut-version.txt');
    await desktop.waitFor(() => readFile(marker, 'utf8').catch(() => null), 10000, 'the refresh marker');
    assert.equal(await readFile(marker, 'utf8'), APP_VERSION);
    const icon = path.join(iconDir, `Murmelo-${APP_VERSION}.png`);
    const iconBytes = await readFile(icon);
    assert.deepEqual([...iconBytes.subarray(0, 4)], [0x89, 0x50, 0x4e, 0x47], 'the icon is the packaged PNG');
    assert.equal(await readFile(entry, 'utf8'),
      `[Desktop Entry]\nType=Application\nName=Murmelo\nExec=${fixtureHostBinary} %U\nIcon=${icon}\n`);
    await assert.rejects(stat(path.join(desktop.env.HOME, 'Desktop', 'murmelo.desktop')), { code: 'ENOENT' });
  } finally {
    await desktop.stopHosts();
  }
});
