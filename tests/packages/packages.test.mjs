// The Debian packages made from build/: what each holds, lintian without errors, a valid menu entry
// and AppStream data, and the server package installed on this machine, its unit verified and its
// binary started the way the unit starts it, with an administrator made by the packaged helper.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';
import { existsSync } from 'node:fs';
import { mkdtemp, readFile, readdir, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { api } from '../support/server.mjs';

const run = promisify(execFile);
const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const BUILD = process.env.MURMELO_BUILD_DIR || path.join(ROOT, 'build');
const isRoot = process.getuid?.() === 0;
const unbuilt = existsSync(path.join(BUILD, 'CPackConfig.cmake')) ? false : 'build/ has no packaging set-up';

async function contents(deb) {
  const { stdout } = await run('dpkg-deb', ['-c', deb]);
  return stdout.split('\n').filter(Boolean).map((line) => line.split(/\s+/).slice(5).join(' ').replace(/^\.\//, '/'));
}

const field = async (deb, name) => (await run('dpkg-deb', ['-f', deb, name])).stdout.trim();

async function installedServerPackage() {
  try {
    const { stdout } = await run('dpkg-query', ['-W', '-f=${Status}', 'murmelo-server']);
    return stdout.includes('install ok installed');
  } catch {
    return false;
  }
}

describe('Debian packages', { skip: unbuilt }, () => {
  let out;
  const debs = {};
  before(async () => {
    out = await mkdtemp(path.join(os.tmpdir(), 'murmelo-packages-'));
    // gzip instead of the release's xz: the same contents, made in a fraction of the time.
    await run('cpack', ['-G', 'DEB', '-B', out, '-D', 'CPACK_DEBIAN_COMPRESSION_TYPE=gzip'], { cwd: BUILD, maxBuffer: 1 << 24 });
    for (const name of await readdir(out)) {
      const match = /^(murmelo(?:-server)?)_.*\.deb$/.exec(name);
      if (match) debs[match[1]] = path.join(out, name);
    }
  });
  after(async () => { if (out) await rm(out, { recursive: true, force: true }); });

  test('each package holds its files, its dependencies and no lintian error', async () => {
    const expected = {
      murmelo: ['/usr/bin/murmelo', '/usr/share/applications/murmelo.desktop', '/usr/share/metainfo/org.murmelo.Murmelo.metainfo.xml',
        '/usr/share/icons/hicolor/32x32/apps/murmelo.png', '/usr/share/icons/hicolor/128x128/apps/murmelo.png',
        '/usr/share/icons/hicolor/256x256/apps/murmelo.png', '/usr/share/doc/murmelo/copyright'],
      'murmelo-server': ['/usr/bin/murmelo-server', '/usr/sbin/murmelo-server-create-admin', '/lib/systemd/system/murmelo-server.service',
        '/etc/murmelo/server.conf', '/usr/share/doc/murmelo-server/copyright'],
    };
    for (const [name, files] of Object.entries(expected)) {
      assert.ok(debs[name], `${name} was built`);
      const held = await contents(debs[name]);
      for (const file of files) assert.ok(held.includes(file), `${name} holds ${file}`);
    }
    assert.match(await field(debs.murmelo, 'Depends'), /fonts-noto-color-emoji.*libqt6webenginecore6/);
    assert.match(await field(debs['murmelo-server'], 'Depends'), /adduser.*libsqlite3/);
    const { stdout } = await run('dpkg-deb', ['-I', debs['murmelo-server'], 'conffiles']);
    assert.equal(stdout.trim(), '/etc/murmelo/server.conf');

    // lintian exits non-zero on an error; warnings (no manual page) are allowed.
    const lint = await run('lintian', ['--fail-on', 'error', '--tag-display-limit', '0', debs.murmelo, debs['murmelo-server']])
      .catch((error) => error);
    assert.equal(lint.code ?? 0, 0, `lintian found errors:\n${lint.stdout}${lint.stderr}`);
  });

  test('the menu entry and the AppStream data are valid', async () => {
    const unpacked = await mkdtemp(path.join(os.tmpdir(), 'murmelo-host-deb-'));
    try {
      await run('dpkg-deb', ['-x', debs.murmelo, unpacked]);
      await run('desktop-file-validate', [path.join(unpacked, 'usr/share/applications/murmelo.desktop')]);
      const metainfo = path.join(unpacked, 'usr/share/metainfo/org.murmelo.Murmelo.metainfo.xml');
      await run('appstreamcli', ['validate', '--no-net', metainfo]);
      assert.match(await readFile(metainfo, 'utf8'), /<release version="\d+\.\d+\.\d+[^"]*" date="\d{4}-\d{2}-\d{2}"\/>/);
    } finally {
      await rm(unpacked, { recursive: true, force: true });
    }
  });

  test('the server package installs, its unit verifies, and its binary serves as the unit starts it', { skip: !isRoot && 'needs root to install a package' }, async (t) => {
    if (await installedServerPackage()) {
      t.skip('murmelo-server is installed on this machine already; the test does not replace it');
      return;
    }
    await run('dpkg', ['-i', debs['murmelo-server']]);
    let server = null;
    try {
      await run('systemd-analyze', ['verify', '/lib/systemd/system/murmelo-server.service']);
      const unit = await readFile('/lib/systemd/system/murmelo-server.service', 'utf8');
      const user = /^User=(.+)$/m.exec(unit)[1];
      const execStart = /^ExecStart=(.+)$/m.exec(unit)[1].trim().split(/\s+/);
      assert.equal(execStart[0], '/usr/bin/murmelo-server');
      // The unit's command line with its options variable, on a free loopback port of this test.
      const port = 20000 + Math.floor(Math.random() * 20000);
      const args = execStart.slice(1).flatMap((word) => (word === '$MURMELO_SERVER_OPTIONS' ? ['--listen', `127.0.0.1:${port}`] : [word]));
      server = spawn('runuser', ['-u', user, '--', execStart[0], ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
      let log = '';
      server.stderr.on('data', (d) => { log += d; });
      const keyFile = '/var/lib/murmelo-server/server.key';
      for (let i = 0; i < 100 && !existsSync(keyFile); i += 1) await new Promise((r) => setTimeout(r, 100));
      const key = (await readFile(keyFile, 'utf8')).trim();

      const made = await run('murmelo-server-create-admin', ['--login', 'packaged_admin', '--nickname', 'Админ']);
      const password = made.stdout.trim();
      assert.ok(password.length >= 8, 'the helper prints the temporary password');
      const target = { url: `http://127.0.0.1:${port}`, key };
      let signedIn = null;
      for (let i = 0; i < 50 && !signedIn; i += 1) {
        signedIn = await api(target, 'POST', '/api/auth/login', { body: { login: 'packaged_admin', password } }).catch(() => null);
        if (!signedIn) await new Promise((r) => setTimeout(r, 100));
      }
      assert.equal(signedIn?.status, 200, `sign-in to the packaged server: ${signedIn?.text}\n${log}`);
      assert.equal(signedIn.body.user.isAdmin, true);
      const { stdout: owner } = await run('stat', ['-c', '%U', '/var/lib/murmelo-server/server.key']);
      assert.equal(owner.trim(), user, 'the data belongs to the service user');
    } finally {
      server?.kill('SIGTERM');
      await run('dpkg', ['--purge', 'murmelo-server']);
    }
    assert.equal(existsSync('/var/lib/murmelo-server'), false, 'purging removes the data');
    assert.equal(existsSync('/usr/bin/murmelo-server'), false);
  });
});
