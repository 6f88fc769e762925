// Runs the host binaries on a private X display with private user folders,
// and reads the resulting windows through real X clients (xdotool, xwininfo).
import { spawn, execFile } from 'node:child_process';
import { mkdtemp, mkdir, chmod, rm, writeFile, readFile } from 'node:fs/promises';
import { once } from 'node:events';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { connectToPage } from './cdp.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../../..');
export const buildDir = process.env.MURMELO_BUILD_DIR || path.join(repoRoot, 'build');
export const hostBinary = path.join(buildDir, 'client/host/murmelo');
export const fixtureHostBinary = path.join(buildDir, 'client/host/murmelo-fixture-host');
export const closeWindowTool = path.join(buildDir, 'client/host/test-bin/murmelo-test-close-window');

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Resolves with `fallback` after `ms` unless `promise` settles first; the
// timer does not keep the test process alive afterwards.
export function within(promise, ms, fallback) {
  let timer;
  const timeout = new Promise((resolve) => (timer = setTimeout(() => resolve(fallback), ms)));
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

export async function freePort() {
  const server = net.createServer();
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const { port } = server.address();
  server.close();
  await once(server, 'close');
  return port;
}

function run(file, args, env) {
  return new Promise((resolve) => {
    execFile(file, args, { env, timeout: 15000 }, (error, stdout, stderr) => {
      resolve({ code: error ? (typeof error.code === 'number' ? error.code : 1) : 0, stdout, stderr });
    });
  });
}

// A child in its own process group, so that it and everything it started
// (the engine's helper processes) can be ended together.
function startGroup(file, args, env) {
  const child = spawn(file, args, { env, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
  child.output = '';
  child.stdout.on('data', (d) => (child.output += d));
  child.stderr.on('data', (d) => (child.output += d));
  child.exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  return child;
}

export async function endGroup(child, graceMs = 3000) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const signalGroup = (signal) => {
    try {
      process.kill(-child.pid, signal);
    } catch {
      /* already gone */
    }
  };
  signalGroup('SIGTERM');
  const ended = await within(child.exited.then(() => true), graceMs, false);
  if (!ended) signalGroup('SIGKILL');
  await child.exited;
  signalGroup('SIGKILL'); // helpers that outlived the host
}

// An X display, a tray host and private folders for one test file.
export class Desktop {
  static async start({ tray = true } = {}) {
    const desktop = new Desktop();
    try {
      await desktop.#start(tray);
    } catch (err) {
      // Whatever did start (display, tray host, folders) must not outlive a failed start.
      await desktop.stop().catch(() => {});
      throw err;
    }
    return desktop;
  }

  async #start(tray) {
    this.dir = await mkdtemp(path.join(os.tmpdir(), 'murmelo-host-e2e-'));
    const folders = ['home', 'runtime', 'config', 'data', 'cache', 'bin'];
    for (const f of folders) await mkdir(path.join(this.dir, f));
    await chmod(path.join(this.dir, 'runtime'), 0o700);
    // The desktop's link opener is faked: it only writes down what it was given.
    this.openedLog = path.join(this.dir, 'opened.txt');
    const opener = path.join(this.dir, 'bin', 'xdg-open');
    await writeFile(opener, `#!/bin/sh\nprintf '%s\\n' "$*" >> '${this.openedLog}'\n`);
    await chmod(opener, 0o755);

    this.xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], {
      detached: true,
      stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
    });
    this.xvfb.exited = new Promise((resolve) => this.xvfb.once('exit', resolve));
    const display = await new Promise((resolve, reject) => {
      let text = '';
      this.xvfb.stdio[3].on('data', (d) => {
        text += d;
        if (text.includes('\n')) resolve(text.trim());
      });
      this.xvfb.once('exit', () => reject(new Error('Xvfb ended before it chose a display')));
    });
    this.display = `:${display}`;
    this.env = {
      PATH: `${path.join(this.dir, 'bin')}:${process.env.PATH}`,
      LANG: 'C.UTF-8',
      DISPLAY: this.display,
      HOME: path.join(this.dir, 'home'),
      XDG_RUNTIME_DIR: path.join(this.dir, 'runtime'),
      XDG_CONFIG_HOME: path.join(this.dir, 'config'),
      XDG_DATA_HOME: path.join(this.dir, 'data'),
      XDG_CACHE_HOME: path.join(this.dir, 'cache'),
      QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu --use-fake-device-for-media-stream',
      QT_QPA_PLATFORM: 'xcb',
    };
    if (process.getuid && process.getuid() === 0) this.env.QTWEBENGINE_DISABLE_SANDBOX = '1';
    this.hosts = [];
    if (tray) {
      await this.#startTrayHost();
    }
  }

  // Addresses the host handed to the desktop's link opener, in order.
  async openedLinks() {
    try {
      return (await readFile(this.openedLog, 'utf8')).split('\n').filter(Boolean);
    } catch {
      return [];
    }
  }

  x(...args) {
    return run('xdotool', args, this.env);
  }

  // Starts a host binary; `debugPort` opens its pages to the tests, `env` adds to or replaces the desktop's
  // variables (a user of its own: HOME, XDG_RUNTIME_DIR, ...).
  launch(binary, { debugPort, env: extraEnv = {} } = {}) {
    const env = { ...this.env, ...extraEnv };
    if (debugPort) env.QTWEBENGINE_REMOTE_DEBUGGING = `127.0.0.1:${debugPort}`;
    const child = startGroup(binary, [], env);
    child.startedAt = Date.now();
    this.hosts.push(child);
    return child;
  }

  // Every window of the host (found by its class in the whole window tree: the main window's title
  // follows its page), with size, position and map state.
  async windows() {
    const tree = await run('xwininfo', ['-root', '-tree'], this.env);
    const list = [];
    for (const line of tree.stdout.split('\n')) {
      const m = line.match(/^\s+(0x[0-9a-f]+) "[^"]*": \("murmelo[^"]*" "Murmelo"\)\s+(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)/);
      if (!m || Number(m[2]) <= 1) continue;
      const info = await run('xwininfo', ['-id', m[1]], this.env);
      if (info.code !== 0) continue; // destroyed meanwhile
      list.push({
        id: String(parseInt(m[1], 16)),
        width: Number(m[2]),
        height: Number(m[3]),
        x: Number(m[4]),
        y: Number(m[5]),
        mapped: /Map State:\s+IsViewable/.test(info.stdout),
      });
    }
    return list;
  }

  async mainWindow() {
    return (await this.windows()).find((w) => w.width === 1240 && w.height === 760);
  }

  async splashWindow() {
    return (await this.windows()).find((w) => w.width === 440 && w.height === 280 && w.mapped);
  }

  // The host's icon as embedded in the tray host's panel.
  async trayIcon() {
    const panel = (await this.x('search', '--name', '^panel$')).stdout.trim().split(/\s+/)[0];
    if (!panel) return undefined;
    const tree = await run('xwininfo', ['-tree', '-id', panel], this.env);
    for (const line of tree.stdout.split('\n')) {
      const m = line.match(/^\s+(0x[0-9a-f]+) .*\("murmelo[^"]*" "Murmelo"\)\s+(\d+)x(\d+)/);
      if (m && Number(m[2]) > 1) return { id: String(parseInt(m[1], 16)), width: Number(m[2]), height: Number(m[3]) };
    }
    return undefined;
  }

  // The tray menu: a small mapped popup of the host.
  async trayMenu() {
    return (await this.windows()).find((w) => w.mapped && w.width > 64 && w.height < 120);
  }

  // Right click on the tray icon until its menu shows: under load a click
  // that arrives before the icon is ready for it is lost in the X server's
  // pointer handling, not by the host.
  async openTrayMenu(icon) {
    for (let attempt = 0; attempt < 3; attempt++) {
      await this.x('mousemove', '--window', icon.id, '8', '8');
      await sleep(300);
      await this.x('click', '3');
      try {
        return await this.waitFor(() => this.trayMenu(), 3000, 'the tray menu');
      } catch {
        /* try again */
      }
    }
    throw new Error('the tray menu never opened');
  }

  async focusedWindow() {
    return (await this.x('getwindowfocus')).stdout.trim();
  }

  // The window manager's close request, as the title bar's close button sends it.
  async requestClose(windowId) {
    const result = await run(closeWindowTool, [windowId], this.env);
    if (result.code !== 0) throw new Error(`close request failed: ${result.stderr}`);
  }

  async waitFor(check, timeoutMs, what) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const value = await check();
      if (value) return value;
      if (Date.now() > deadline) throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}`);
      await sleep(100);
    }
  }

  // Starts the fixture host with its pages open to the test, and waits for
  // the splash and the loaded main page. `splash.seenAt` bounds when the
  // host's fail-safe timer started.
  async startFixtureHost() {
    const port = await freePort();
    const host = this.launch(fixtureHostBinary, { debugPort: port });
    const splash = await this.waitFor(() => this.splashWindow(), 20000, 'the splash window');
    splash.seenAt = Date.now();
    const page = await connectToPage(port, (url) => url === 'murmelo://app/');
    await page.waitFor('window.fixtureLoaded === true');
    return { host, page, splash, port };
  }

  // The tray host occasionally fails to come up on a fresh display; one more try covers that.
  async #startTrayHost() {
    const trayerArgs = ['--edge', 'top', '--align', 'right', '--widthtype', 'request', '--height', '24'];
    const panelShown = async () => (await this.x('search', '--name', '^panel$')).stdout.trim() !== '';
    for (let attempt = 1; ; attempt += 1) {
      this.trayer = startGroup('trayer', trayerArgs, this.env);
      try {
        await this.waitFor(panelShown, 10000, 'tray host');
        return;
      } catch (err) {
        await endGroup(this.trayer);
        this.trayer = null;
        if (attempt >= 2) throw err;
      }
    }
  }

  async stopHosts() {
    for (const host of this.hosts ?? []) await endGroup(host);
    this.hosts = [];
  }

  async stop() {
    await this.stopHosts();
    await endGroup(this.trayer);
    if (this.xvfb && this.xvfb.exitCode === null) {
      try {
        process.kill(-this.xvfb.pid, 'SIGTERM');
      } catch {
        /* gone */
      }
      await within(this.xvfb.exited, 3000);
    }
    if (this.dir) await rm(this.dir, { recursive: true, force: true });
  }
}

// Fails the test with the host's own output when it ends unexpectedly.
export function describeHost(child) {
  return `host output:\n${child.output}`;
}
