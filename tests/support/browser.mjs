// Debian's headless Chromium driven by playwright-core, with fake media devices. Every browser a test
// opens is closed by `closeAll()` (or by the returned handle), also after a failure.
import { chromium } from 'playwright-core';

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

/** Starts a headless Chromium. `extraArgs` are appended to the standard flags. */
export async function launchBrowser({ extraArgs = [], headless = true } = {}) {
  const browser = await chromium.launch({
    executablePath: CHROMIUM_PATH,
    headless,
    args: [...CHROMIUM_ARGS, ...extraArgs],
  });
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
