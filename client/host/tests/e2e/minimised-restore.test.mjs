// A second start brings back a main window the user minimised. Minimising
// needs a window manager, so this file runs one on its own private display.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFile } from 'node:child_process';
import { Desktop, fixtureHostBinary, describeHost, within } from './support/host-harness.mjs';

let desktop;
let windowManager;

function run(file, args) {
  return new Promise((resolve) => {
    execFile(file, args, { env: desktop.env, timeout: 15000 }, (error, stdout, stderr) => {
      resolve({ code: error ? (typeof error.code === 'number' ? error.code : 1) : 0, stdout, stderr });
    });
  });
}

before(async () => {
  desktop = await Desktop.start({ tray: false });
  windowManager = spawn('openbox', ['--sm-disable'], { env: desktop.env, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
  windowManager.output = '';
  windowManager.stdout.on('data', (d) => (windowManager.output += d));
  windowManager.stderr.on('data', (d) => (windowManager.output += d));
  windowManager.exited = new Promise((resolve) => {
    windowManager.once('exit', resolve);
    windowManager.once('error', (error) => {
      windowManager.output += String(error);
      resolve();
    });
  });
  // The manager announces itself on the root window once it manages the screen.
  await desktop.waitFor(
    async () => /window id # 0x/.test((await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'])).stdout),
    10000,
    'the window manager',
  ).catch((error) => {
    error.message += `; openbox output: ${windowManager.output}`;
    throw error;
  });
});

after(async () => {
  await desktop?.stopHosts();
  if (windowManager && windowManager.exitCode === null && windowManager.signalCode === null) {
    try {
      process.kill(-windowManager.pid, 'SIGTERM');
    } catch {
      /* gone */
    }
    if (!(await within(windowManager.exited.then(() => true), 3000, false))) {
      try {
        process.kill(-windowManager.pid, 'SIGKILL');
      } catch {
        /* gone */
      }
    }
  }
  await desktop?.stop();
});

// What the window manager and the X server say about one window.
async function windowState(id) {
  const props = (await run('xprop', ['-id', id, 'WM_STATE', '_NET_WM_STATE'])).stdout;
  const info = (await run('xwininfo', ['-id', id])).stdout;
  const active = (await run('xprop', ['-root', '_NET_ACTIVE_WINDOW'])).stdout.match(/window id # (0x[0-9a-f]+)/);
  return {
    iconic: /window state: Iconic/.test(props),
    hiddenByManager: /_NET_WM_STATE_HIDDEN/.test(props),
    viewable: /Map State:\s+IsViewable/.test(info),
    active: active ? String(parseInt(active[1], 16)) : undefined,
    focused: (await desktop.x('getwindowfocus')).stdout.trim(),
  };
}

test('a second start restores, shows and focuses a minimised main window', async () => {
  const { host, page } = await desktop.startFixtureHost();
  try {
    assert.equal(await page.evaluate("murmeloHost.invoke('finish_startup')"), null);
    const main = await desktop.waitFor(async () => {
      const w = await desktop.mainWindow();
      return w?.mapped && w;
    }, 5000, 'the main window');
    await desktop.waitFor(async () => (await windowState(main.id)).active === main.id, 5000, 'the manager to activate the main window');

    const minimise = await desktop.x('windowminimize', main.id);
    assert.equal(minimise.code, 0, minimise.stderr);
    const minimised = await desktop.waitFor(async () => {
      const s = await windowState(main.id);
      return s.iconic && !s.viewable && s;
    }, 5000, 'the main window to be minimised');
    assert.equal(minimised.hiddenByManager, true, 'the manager marks the window hidden');

    const second = desktop.launch(fixtureHostBinary);
    const result = await within(second.exited, 20000, { timedOut: true });
    assert.notEqual(result.timedOut, true, 'the second process did not end');
    assert.equal(result.code, 0, describeHost(second));

    const restored = await desktop.waitFor(async () => {
      const s = await windowState(main.id);
      return s.viewable && !s.iconic && !s.hiddenByManager && s.focused === main.id && s.active === main.id && s;
    }, 5000, 'the main window to come back, focused').catch(async (error) => {
      error.message += `; last state ${JSON.stringify(await windowState(main.id))}`;
      throw error;
    });
    assert.equal(restored.focused, main.id);
    assert.equal(host.exitCode, null, describeHost(host));
  } finally {
    page.close();
    await desktop.stopHosts();
  }
});
