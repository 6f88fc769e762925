// Start-up of the real page in headless Chromium: curtain, reveal, fail-safes, sign-in screen, toasts.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPageServer } from '../support/page-server.mjs';
import { launchBrowser, newContextPage, closeAll } from '../support/browser.mjs';
import { onlyInChromium } from '../support/engine.mjs';

const SERVER_KEY = 'a'.repeat(48);

// Records, in page time, when the curtain lifts and leaves, whether anything under the curtain could
// be hit while it fades, and every click target. Runs before any page script.
function startupProbe() {
  const trace = { readyAt: null, curtainRemovedAt: null, blockedHits: [], hitChecks: 0, clicks: [] };
  window.__startupTrace = trace;
  const curtainHit = () => {
    const curtain = document.getElementById('startupCurtain');
    if (!curtain) return false;
    const points = [[0.5, 0.5], [0.1, 0.1], [0.9, 0.9], [0.5, 0.2]];
    return points.some(([fx, fy]) => {
      const el = document.elementFromPoint(innerWidth * fx, innerHeight * fy);
      return el !== null && curtain.contains(el);
    });
  };
  const check = (label) => {
    if (!document.getElementById('startupCurtain')) return;
    trace.hitChecks += 1;
    if (curtainHit()) trace.blockedHits.push(label);
  };
  const observer = new MutationObserver(() => {
    const root = document.documentElement;
    if (trace.readyAt === null && root && root.classList.contains('startup-ready')) {
      trace.readyAt = performance.now();
      check('at reveal');
      // Sampled in real time across the curtain's own fade.
      for (const delay of [30, 120, 250, 330]) setTimeout(() => check(`+${delay} ms`), delay);
    }
    if (trace.readyAt !== null && trace.curtainRemovedAt === null && !document.getElementById('startupCurtain')) {
      trace.curtainRemovedAt = performance.now();
    }
  });
  observer.observe(document, { attributes: true, childList: true, subtree: true });
  document.addEventListener('click', (event) => {
    trace.clicks.push({ id: event.target.id, curtainPresent: Boolean(document.getElementById('startupCurtain')) });
  }, true);
}

// A stand-in for the desktop host's bridge that records every command with its page time.
function fakeHost() {
  const calls = [];
  window.__hostCalls = calls;
  window.murmeloHost = Object.freeze({
    invoke(command, args) {
      calls.push({ command, args, at: performance.now() });
      return Promise.resolve(null);
    },
    appVersion: () => Promise.resolve('0.10.0-beta.8'),
    Channel: class Channel {
      constructor(onMessage) { this.onMessage = onMessage; }
    },
  });
}

// When the page's start-up clock started (page time), read from the page itself.
function moduleStart(page) {
  return page.evaluate(async () => (await import('/core/startup.js')).startupAnimationStartedAt);
}

const storedSession = { fn: () => localStorage.setItem('murmeloSessionToken', 'stored-session-token') };

async function waitForPageTime(page, ms) {
  await page.waitForFunction((t) => performance.now() >= t, ms, { timeout: ms + 10000, polling: 100 });
}

describe('page start-up', () => {
  let pageServer;
  let browser;

  before(async () => {
    pageServer = await startPageServer({});
    // The page talks to its own origin, where the tests intercept what they need.
    pageServer.setConfig({ serverUrl: pageServer.url, serverKey: SERVER_KEY, defaultRoom: 'main' });
    browser = await launchBrowser({ pageServer });
  });

  after(async () => {
    await closeAll();
    await pageServer?.close();
  });

  test('without a stored session the sign-in screen is revealed and the curtain never blocks it', async () => {
    const { context, page, consoleErrors } = await newContextPage(browser, { initScripts: [startupProbe] });
    try {
      await page.goto(`${pageServer.url}/index.html`);
      await page.waitForSelector('html.startup-ready', { timeout: 10000 });
      // Click while the curtain is still fading (it stays in the document for 360 ms).
      const box = await page.locator('#loginLoginInput').boundingBox();
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
      await page.waitForFunction(() => window.__startupTrace.curtainRemovedAt !== null, null, { timeout: 5000 });
      const trace = await page.evaluate(() => window.__startupTrace);
      const revealedAfter = trace.readyAt - await moduleStart(page);

      assert.ok(revealedAfter >= 700, `revealed ${revealedAfter} ms after start, before the 700 ms splash minimum`);
      assert.ok(revealedAfter < 2500, `revealed ${revealedAfter} ms after start: the sign-in screen must not wait for a connection`);
      const removedAfter = trace.curtainRemovedAt - trace.readyAt;
      assert.ok(removedAfter >= 340 && removedAfter < 1500, `curtain removed ${removedAfter} ms after the reveal`);
      assert.ok(trace.hitChecks >= 2, 'too few hit checks ran while the curtain faded');
      assert.deepEqual(trace.blockedHits, []);
      const click = trace.clicks.find((c) => c.id === 'loginLoginInput');
      assert.ok(click, `the click reached ${JSON.stringify(trace.clicks)}`);

      const visible = await page.evaluate(() => ({
        auth: !document.getElementById('authScreen').hidden,
        password: !document.getElementById('passwordChangeScreen').hidden,
        app: !document.getElementById('appShell').hidden,
        loginForm: !document.getElementById('loginForm').hidden,
        registerForm: !document.getElementById('registerForm').hidden,
        loginTabActive: document.getElementById('loginTabBtn').classList.contains('active'),
        rootClass: document.documentElement.className,
        inlineFailsafe: window.__mrStartupCurtainFailsafe,
      }));
      assert.deepEqual(visible, {
        auth: true, password: false, app: false, loginForm: true, registerForm: false, loginTabActive: true,
        rootClass: 'startup-ready', inlineFailsafe: null,
      });
      assert.ok(await page.locator('#loginSubmitBtn').isVisible());
      assert.deepEqual(consoleErrors, []);
    } finally {
      await context.close();
    }
  });

  test('with a host bridge finish_startup is sent exactly once, before the curtain lifts', { skip: onlyInChromium('a recording stand-in replaces the bridge, which the host provides itself') }, async () => {
    const { context, page } = await newContextPage(browser, { initScripts: [fakeHost, startupProbe] });
    try {
      await page.goto(`${pageServer.url}/index.html`);
      await page.waitForSelector('html.startup-ready', { timeout: 10000 });
      // Past the 7000 ms page fail-safe, which must not ask again.
      await waitForPageTime(page, await moduleStart(page) + 7600);
      const { calls, trace } = await page.evaluate(() => ({ calls: window.__hostCalls, trace: window.__startupTrace }));
      const finishes = calls.filter((c) => c.command === 'finish_startup');
      assert.equal(finishes.length, 1, JSON.stringify(calls));
      const sentAfter = finishes[0].at - await moduleStart(page);
      assert.ok(sentAfter >= 700, `finish_startup ${sentAfter} ms after start`);
      assert.ok(finishes[0].at <= trace.readyAt, 'the curtain lifted before the host showed the window');
    } finally {
      await context.close();
    }
  });

  test('a session restore that hangs is revealed by the page fail-safe at 7000 ms', { skip: onlyInChromium('holds a request through request routing and stands in for the bridge') }, async () => {
    const { context, page } = await newContextPage(browser, { initScripts: [fakeHost, startupProbe, storedSession] });
    const held = [];
    try {
      // The session check never gets an answer.
      await context.route('**/api/auth/me', (route) => { held.push(route); });
      await page.goto(`${pageServer.url}/index.html`);
      await page.waitForSelector('html.startup-ready', { timeout: 15000 });
      // Only the page's own reveal asks the host and removes the curtain; the inline fail-safe does neither.
      await page.waitForFunction(() => window.__hostCalls.some((c) => c.command === 'finish_startup')
        && !document.getElementById('startupCurtain'), null, { timeout: 15000 });
      const calls = await page.evaluate(() => window.__hostCalls);
      assert.ok(held.length >= 1, 'the page never asked for the session');
      const finishes = calls.filter((c) => c.command === 'finish_startup');
      assert.equal(finishes.length, 1);
      const sentAfter = finishes[0].at - await moduleStart(page);
      assert.ok(sentAfter >= 7000 && sentAfter < 8500, `finish_startup ${sentAfter} ms after start`);
    } finally {
      await context.close();
    }
  });

  test('when the main module never loads the inline fail-safe uncovers the page after 9000 ms', { skip: onlyInChromium('blocks the main module through request routing') }, async () => {
    const { context, page } = await newContextPage(browser, { initScripts: [fakeHost, startupProbe] });
    try {
      await context.route('**/app.js', (route) => route.abort());
      await page.goto(`${pageServer.url}/index.html`);
      await page.waitForSelector('html.startup-ready', { timeout: 15000 });
      const { calls, trace, pending } = await page.evaluate(() => ({
        calls: window.__hostCalls,
        trace: window.__startupTrace,
        pending: document.documentElement.classList.contains('startup-pending'),
      }));
      assert.ok(trace.readyAt >= 8950, `uncovered at ${trace.readyAt} ms`);
      assert.equal(pending, false);
      assert.deepEqual(calls.filter((c) => c.command === 'finish_startup'), []);
      // The curtain no longer catches clicks even though nobody removes it.
      assert.deepEqual(trace.blockedHits, []);
    } finally {
      await context.close();
    }
  });

  test('two quick toasts show only the second, for its full time', async () => {
    const { context, page } = await newContextPage(browser);
    try {
      // The page's time is the test's: it stands still between the steps below and moves only when told.
      await page.clock.install();
      await page.goto(`${pageServer.url}/index.html`);
      await page.waitForSelector('html.startup-ready', { timeout: 10000 });
      await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
      const sample = () => page.evaluate(() => {
        const el = document.getElementById('toast');
        return { text: el.textContent, shown: el.classList.contains('show') };
      });
      const show = (...args) => page.evaluate((a) => import('/core/shared.js').then(({ toast }) => toast(...a)), args);
      await show('Первое сообщение', 1000);
      await page.clock.runFor(400);
      await show('Второе сообщение');
      const atSecond = await sample();
      await page.clock.runFor(1100); // the first toast's own 1000 ms are over
      const early = await sample();
      await page.clock.runFor(1500); // still inside the second toast's 3200 ms
      const late = await sample();
      await page.clock.runFor(1200); // the second toast's 3200 ms are over
      const after = await sample();
      assert.deepEqual({ atSecond, early, late, after }, {
        atSecond: { text: 'Второе сообщение', shown: true },
        early: { text: 'Второе сообщение', shown: true },
        late: { text: 'Второе сообщение', shown: true },
        after: { text: 'Второе сообщение', shown: false },
      });
    } finally {
      await context.close();
    }
  });

  test('a promise rejection nothing handles is reported once, with the Murmelo prefix', async () => {
    const { context, page, consoleErrors } = await newContextPage(browser);
    try {
      await page.goto(`${pageServer.url}/index.html`);
      await page.waitForSelector('html.startup-ready', { timeout: 10000 });
      const logged = page.waitForEvent('console', (msg) => msg.text().includes('оставленный отказ'));
      await page.evaluate(() => { Promise.reject(new Error('оставленный отказ')); });
      await logged;
      // A round trip: the engine's own report, had it been made, would have come by now.
      await page.evaluate(() => 0);
      assert.equal(consoleErrors.length, 1, consoleErrors.join('\n'));
      assert.match(consoleErrors[0], /^Murmelo unhandled promise rejection: .*оставленный отказ/);
    } finally {
      await context.close();
    }
  });

  test('a cancelled leave keeps the page live; only pagehide tears it down', async () => {
    const { context, page } = await newContextPage(browser);
    try {
      await page.goto(`${pageServer.url}/index.html`);
      await page.waitForSelector('html.startup-ready', { timeout: 10000 });
      const flags = await page.evaluate(async () => {
        const { state } = await import('/core/shared.js');
        // A leave question the user answers with "stay" fires beforeunload but never pagehide.
        window.dispatchEvent(new Event('beforeunload', { cancelable: true }));
        const afterBeforeUnload = state.isUnloading;
        window.dispatchEvent(new PageTransitionEvent('pagehide', { persisted: false }));
        return { afterBeforeUnload, afterPageHide: state.isUnloading };
      });
      assert.deepEqual(flags, { afterBeforeUnload: false, afterPageHide: true });
    } finally {
      await context.close();
    }
  });
});
