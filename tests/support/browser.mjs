// Debian's headless Chromium driven by playwright-core, with fake media devices; or, with
// MURMELO_PAGE_ENGINE=host, the desktop host's own engine in its place (host-browser.mjs). Every browser a
// test opens is closed by `closeAll()` (or by the returned handle), also after a failure.
import { chromium } from 'playwright-core';
import { inHostEngine } from './engine.mjs';
import { HostBrowser } from './host-browser.mjs';

export const CHROMIUM_PATH = process.env.MURMELO_CHROMIUM || '/usr/bin/chromium';

export const CHROMIUM_ARGS = Object.freeze([
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--use-fake-device-for-media-stream',
  '--use-fake-ui-for-media-stream',
  '--autoplay-policy=no-user-gesture-required',
]);

const openBrowsers = new Set();

/**
 * Starts a headless Chromium, or the host engine's stand-in. `extraArgs` are appended to the standard
 * flags. `pageServer` is where the pages come from: the host serves its own packaged page instead and
 * takes that server's configuration (which server to talk to) when each page opens.
 */
export async function launchBrowser({ extraArgs = [], headless = true, pageServer } = {}) {
  const browser = inHostEngine
    ? await HostBrowser.launch({ extraArgs, config: () => pageServer?.currentConfig() ?? {} })
    : await chromium.launch({ executablePath: CHROMIUM_PATH, headless, args: [...CHROMIUM_ARGS, ...extraArgs] });
  openBrowsers.add(browser);
  browser.on('disconnected', () => openBrowsers.delete(browser));
  return browser;
}

/**
 * A fresh context (own storage, own cookies) with a page. `initScripts` run before any page script,
 * in order; each is a function (serialised) or a source text, with an optional `arg`.
 */
export async function newContextPage(browser, { viewport = { width: 1280, height: 800 }, initScripts = [], ...contextOptions } = {}) {
  const context = await browser.newContext({ viewport, ...contextOptions });
  for (const script of initScripts) {
    if (typeof script === 'function' || typeof script === 'string') await context.addInitScript(script);
    else await context.addInitScript(script.fn, script.arg);
  }
  const page = await context.newPage();
  const consoleErrors = [];
  page.on('pageerror', (error) => consoleErrors.push(String(error?.stack || error)));
  page.on('console', (msg) => { if (msg.type() === 'error') consoleErrors.push(msg.text()); });
  return { context, page, consoleErrors };
}

/** Closes every browser this module started. Safe to call more than once. */
export async function closeAll() {
  const browsers = [...openBrowsers];
  openBrowsers.clear();
  await Promise.all(browsers.map((browser) => browser.close().catch(() => {})));
}
