// The desktop host standing in for a browser in the page end-to-end tests. It offers the small part of
// Playwright's Browser and BrowserContext that the tests use, and maps each context to one real host
// process with a user of its own (HOME, XDG folders, stored session), all on one private X display.
// Playwright drives each host's page through the engine's remote debugging (see cdp-proxy.mjs).
import { chromium } from 'playwright-core';
import { mkdir, chmod } from 'node:fs/promises';
import path from 'node:path';
import { Desktop, hostBinary, freePort, endGroup, describeHost, sleep, within } from '../../client/host/tests/e2e/support/host-harness.mjs';
import { startCdpProxy } from './cdp-proxy.mjs';
import { speechPattern, writeWav } from './wav.mjs';
import { HOST_PAGE_ORIGIN } from './engine.mjs';

// The same media set-up as the Chromium runs, given to the engine through its own flags variable.
const ENGINE_FLAGS = Object.freeze([
  '--disable-gpu',
  '--use-fake-device-for-media-stream',
  '--use-fake-ui-for-media-stream',
  '--autoplay-policy=no-user-gesture-required',
]);
const FAKE_AUDIO_FLAG = '--use-file-for-fake-audio-capture=';
const START_TIMEOUT_MS = 30000;
const QUIT_TIMEOUT_MS = 15000;
const DIALOG_ATTEMPTS = 8;
const MAIN_PAGE = `${HOST_PAGE_ORIGIN}/`;

/** The host's address for a page the Chromium runs load from a loopback web server. */
export function toHostUrl(url) {
  const match = /^https?:\/\/(?:127\.0\.0\.1|localhost)(?::\d+)?\/([^?#]*)(.*)$/.exec(url);
  if (!match) return url;
  const file = match[1] === 'index.html' ? '' : match[1];
  return `${MAIN_PAGE}${file}${match[2]}`;
}

/** What makes the packaged page talk to the test's server, run before the page's own scripts. */
export function configOverrideScript(config) {
  return `Object.defineProperty(window, 'MURMELO_CONFIG', { value: Object.freeze(${JSON.stringify(config)}), writable: false, configurable: false });`;
}

async function waitUntil(check, timeoutMs, what) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  for (;;) {
    try {
      const value = await check();
      if (value) return value;
    } catch (error) {
      lastError = error;
    }
    if (Date.now() > deadline) throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}${lastError ? `: ${lastError.message}` : ''}`);
    await sleep(150);
  }
}

export class HostBrowser {
  /**
   * `config()` gives the page configuration (server address and key) at the moment a page opens;
   * `extraArgs` are engine flags for every host of this browser.
   */
  static async launch({ config, extraArgs = [] }) {
    const desktop = await Desktop.start({ tray: false });
    return new HostBrowser(desktop, config, extraArgs);
  }

  constructor(desktop, config, extraArgs) {
    this.desktop = desktop;
    this.config = config;
    this.extraArgs = extraArgs;
    this.openContexts = new Set();
    this.users = 0;
    this.listeners = new Map();
  }

  async newContext({ viewport } = {}) {
    this.users += 1;
    const context = new HostContext(this, `user-${this.users}`, viewport);
    this.openContexts.add(context);
    return context;
  }

  contexts() {
    return [...this.openContexts];
  }

  on(event, handler) {
    this.listeners.set(event, [...(this.listeners.get(event) || []), handler]);
    return this;
  }

  async close() {
    const contexts = [...this.openContexts];
    this.openContexts.clear();
    await Promise.all(contexts.map((context) => context.close().catch(() => {})));
    await this.desktop.stop();
    for (const handler of this.listeners.get('disconnected') || []) handler();
  }
}

class HostContext {
  constructor(browser, name, viewport) {
    this.browser = browser;
    this.name = name;
    this.viewport = viewport;
    this.initScripts = [];
    this.running = null;
    this.closed = false;
  }

  async addInitScript(script, arg) {
    this.initScripts.push({ script, arg });
    if (this.running) await this.running.page.addInitScript(script, arg);
  }

  async route() {
    throw new Error('the host engine cannot route requests; run this test in Chromium only');
  }

  // The engine refuses the debugging protocol's grants: the host's own permission policy decides, and the
  // test then shows whether that policy allows what the page needs.
  async grantPermissions() {}

  /** The user's page. A second page of the same user restarts the host on the same profile, as reopening the app does. */
  async newPage() {
    if (this.closed) throw new Error(`${this.name}: the context is closed`);
    if (this.running) await this.#stopHost();
    this.running = await this.#startHost();
    return this.running.wrapped;
  }

  pages() {
    return this.running ? [this.running.wrapped] : [];
  }

  /** Closing the user's page quits the user's host the way quitting the app does, so its storage is kept. */
  async closePage() {
    await this.#stopHost({ quit: true });
  }

  async close() {
    if (this.closed) return;
    this.closed = true;
    this.browser.openContexts.delete(this);
    await this.#stopHost();
  }

  async #folders() {
    const root = path.join(this.browser.desktop.dir, this.name);
    const folders = {};
    for (const [variable, folder] of [['HOME', 'home'], ['XDG_RUNTIME_DIR', 'runtime'], ['XDG_CONFIG_HOME', 'config'], ['XDG_DATA_HOME', 'data'], ['XDG_CACHE_HOME', 'cache']]) {
      folders[variable] = path.join(root, folder);
      await mkdir(folders[variable], { recursive: true });
    }
    await chmod(folders.XDG_RUNTIME_DIR, 0o700);
    return { root, folders };
  }

  async #engineFlags(root) {
    const flags = [...ENGINE_FLAGS, ...this.browser.extraArgs];
    // The engine's built-in fake microphone beep is muted by its audio processing for seconds at a time:
    // each user speaks a file of its own instead.
    if (!flags.some((flag) => flag.startsWith(FAKE_AUDIO_FLAG))) {
      const wav = writeWav(path.join(root, 'voice.wav'), speechPattern({ talkSeconds: 1.5, silenceSeconds: 0.3 }));
      flags.push(`${FAKE_AUDIO_FLAG}${wav}`);
    }
    return flags.join(' ');
  }

  async #startHost() {
    const { root, folders } = await this.#folders();
    const debugPort = await freePort();
    const host = this.browser.desktop.launch(hostBinary, {
      debugPort,
      env: { ...folders, QTWEBENGINE_CHROMIUM_FLAGS: await this.#engineFlags(root) },
    });
    let proxy;
    let driver;
    try {
      proxy = await startCdpProxy(debugPort);
      driver = await waitUntil(async () => {
        if (host.exitCode !== null) throw new Error(`the host ended early\n${describeHost(host)}`);
        return chromium.connectOverCDP(proxy.url, { timeout: 5000 });
      }, START_TIMEOUT_MS, 'the host engine to accept the test driver');
      const page = await waitUntil(
        () => driver.contexts()[0]?.pages().find((p) => p.url() === MAIN_PAGE || p.url().startsWith(`${MAIN_PAGE}index.html`)),
        START_TIMEOUT_MS,
        'the host to load its page',
      );
      // The layout the Chromium runs see, whatever the size of the host's window.
      if (this.viewport) await page.setViewportSize(this.viewport);
      await page.addInitScript(configOverrideScript(this.browser.config()));
      for (const { script, arg } of this.initScripts) await page.addInitScript(script, arg);
      const running = { host, proxy, driver, page };
      running.wrapped = wrapPage(page, this, running);
      return running;
    } catch (error) {
      await driver?.close().catch(() => {});
      await proxy?.close();
      await endGroup(host);
      throw error;
    }
  }

  // `quit` lets the host end by itself first (it quits cleanly on SIGTERM): ending its whole process group
  // at once can lose what the engine had not yet written to the profile.
  async #stopHost({ quit = false } = {}) {
    const running = this.running;
    this.running = null;
    if (!running) return;
    await running.driver.close().catch(() => {});
    await running.proxy.close();
    if (quit && running.host.exitCode === null) {
      try {
        process.kill(running.host.pid, 'SIGTERM');
      } catch {
        /* already gone */
      }
      await within(running.host.exited, QUIT_TIMEOUT_MS);
    }
    await endGroup(running.host);
  }

  /**
   * Answers the JavaScript dialog the host shows as a native window: the engine never answers the
   * debugging protocol's own dialog call, so the keys go to that window as a user would press them.
   */
  async answerDialog(running, { accept, text }) {
    const desktop = this.browser.desktop;
    const dialogWindow = async () => {
      // --all: the window must be this host's and a dialog (xdotool otherwise takes either condition).
      const found = await desktop.x('search', '--all', '--onlyvisible', '--pid', String(running.host.pid), '--name', '^[Jj]ava[Ss]cript');
      return found.stdout.trim().split('\n').filter(Boolean).pop();
    };
    const id = await waitUntil(dialogWindow, 10000, 'the host\'s dialog window');
    // A dialog that has just been mapped may not take keys yet: press again until its window is gone.
    for (let attempt = 0; attempt < DIALOG_ATTEMPTS; attempt += 1) {
      await desktop.x('windowfocus', id);
      await sleep(100);
      if (accept && text !== undefined) {
        await desktop.x('key', '--clearmodifiers', 'ctrl+a');
        await desktop.x('type', '--delay', '5', text);
      }
      await desktop.x('key', accept ? 'Return' : 'Escape');
      const closed = await waitUntil(async () => (await dialogWindow()) !== id, 1500, 'the dialog to close').catch(() => false);
      if (closed) return;
    }
    throw new Error(`the host's dialog window stayed open after ${DIALOG_ATTEMPTS} answers`);
  }
}

// Playwright's page, with the few calls that differ in the host: addresses of the loopback page server
// become the host's own, and dialogs are answered through the host's window.
function wrapPage(page, context, running) {
  const dialogFacade = (dialog, wrapped) => ({
    type: () => dialog.type(),
    message: () => dialog.message(),
    defaultValue: () => dialog.defaultValue(),
    page: () => wrapped,
    accept: (text) => context.answerDialog(running, { accept: true, text }),
    dismiss: () => context.answerDialog(running, { accept: false }),
  });
  const facades = new WeakMap();
  const wrapped = new Proxy(page, {
    get(target, property) {
      if (property === 'goto') return (url, options) => target.goto(toHostUrl(url), options);
      if (property === 'context') return () => context;
      if (property === 'close') return () => context.closePage();
      if (property === 'on' || property === 'once' || property === 'addListener') {
        return (event, handler) => {
          if (event !== 'dialog') return target[property](event, handler);
          if (!facades.has(handler)) facades.set(handler, (dialog) => handler(dialogFacade(dialog, wrapped)));
          return target[property](event, facades.get(handler));
        };
      }
      if (property === 'off' || property === 'removeListener') {
        return (event, handler) => target[property](event, (event === 'dialog' && facades.get(handler)) || handler);
      }
      const value = Reflect.get(target, property, target);
      return typeof value === 'function' ? value.bind(target) : value;
    },
  });
  return wrapped;
}

/** The private X display of a page's host, for what a user does outside the page (keys, the clipboard). */
export function desktopOfPage(page) {
  const context = page.context();
  if (!(context instanceof HostContext)) throw new Error('not a page of the host engine');
  return context.browser.desktop;
}
