import { test, describe, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { loadIndexPage, flushMicrotasks } from './page-fixture.mjs';
import { buildUi } from '../../core/shared.js';
import { createStartupController, installRejectionLog } from '../../core/startup.js';

// A start-up run on the real page markup with a fake clock: `advance` moves the clock and the faked
// timers together in small steps, letting promise callbacks run in between.
function harness({ startedAt = 0, finishStartup } = {}) {
  const win = loadIndexPage();
  const clock = { t: startedAt };
  const calls = [];
  const warnings = [];
  const controller = createStartupController({
    now: () => clock.t,
    startedAt,
    document: win.document,
    window: win,
    ui: buildUi(win.document),
    finishStartup: finishStartup || (async () => { calls.push(clock.t); }),
    log: (...args) => warnings.push(args.join(' ')),
  });
  async function advance(ms, step = 5) {
    await flushMicrotasks();
    for (let done = 0; done < ms; done += step) {
      const d = Math.min(step, ms - done);
      clock.t += d;
      mock.timers.tick(d);
      await flushMicrotasks();
    }
  }
  const root = win.document.documentElement;
  const curtain = () => win.document.getElementById('startupCurtain');
  return { win, clock, calls, warnings, controller, advance, root, curtain };
}

beforeEach(() => mock.timers.enable({ apis: ['setTimeout'] }));
afterEach(() => mock.timers.reset());

describe('initial interface mark', () => {
  test('resolves its promise once; later calls change nothing', async () => {
    const h = harness();
    let resolvedTimes = 0;
    h.controller.startupInitialUiReady.then(() => { resolvedTimes += 1; });
    assert.equal(h.controller.startupInitialUiResolved, false);
    h.controller.markStartupInitialUiReady();
    h.controller.markStartupInitialUiReady();
    await flushMicrotasks();
    h.controller.markStartupInitialUiReady();
    await flushMicrotasks();
    assert.equal(h.controller.startupInitialUiResolved, true);
    assert.equal(resolvedTimes, 1);
  });
});

describe('reveal', () => {
  test('runs once whoever calls it, and never before 700 ms after start', async () => {
    const h = harness();
    await h.advance(300);
    const first = h.controller.revealApplicationWindow();
    const second = h.controller.revealApplicationWindow();
    h.controller.armStartupFailsafe();
    await h.advance(399);
    assert.deepEqual(h.calls, [], 'finish_startup before 700 ms');
    await h.advance(7000);
    await Promise.all([first, second, h.controller.revealApplicationWindow()]);
    assert.equal(h.calls.length, 1);
    assert.ok(h.calls[0] >= 700, `finish_startup at ${h.calls[0]} ms`);
    assert.equal(h.controller.startupWindowReleased, true);
  });

  // Document visibility, then when the host is asked: a hidden page gets no frames, so it settles
  // by forced layout alone; a visible one without frames waits 90 ms per frame and the 45 ms tail.
  for (const [visibility, askedAt] of [['hidden', 700], ['visible', 925]]) {
    test(`a ${visibility} document asks the host ${askedAt - 700} ms after the 700 ms floor`, async () => {
      const h = harness();
      Object.defineProperty(h.win.document, 'visibilityState', { value: visibility, configurable: true });
      h.win.requestAnimationFrame = () => 0; // no frame ever comes
      const done = h.controller.revealApplicationWindow();
      await h.advance(2500, 1);
      await done;
      assert.deepEqual(h.calls, [askedAt]);
    });
  }

  test('a reveal after 700 ms does not wait again for the splash', async () => {
    const h = harness();
    await h.advance(2000);
    h.controller.revealApplicationWindow();
    await h.advance(400);
    assert.equal(h.calls.length, 1);
    assert.ok(h.calls[0] < 2400);
  });

  test('lifts the curtain after finish_startup and removes it 360 ms later', async () => {
    const h = harness();
    h.win.__mrStartupCurtainFailsafe = setTimeout(() => { h.win.inlineFailsafeFired = true; }, 9000);
    let curtainState;
    h.controller.revealApplicationWindow();
    const finishPromise = (async () => {
      while (h.calls.length === 0) await h.advance(5);
      curtainState = [h.root.className, Boolean(h.curtain())];
    })();
    await finishPromise;
    assert.deepEqual(curtainState, ['startup-pending', true], 'curtain still down when the host is asked');

    while (!h.root.classList.contains('startup-ready')) await h.advance(5);
    const liftedAt = h.clock.t;
    assert.ok(!h.root.classList.contains('startup-pending'));
    while (h.curtain()) await h.advance(5);
    const removedAfter = h.clock.t - liftedAt;
    assert.ok(removedAfter >= 360 && removedAfter <= 360 + 90 + 10, `removed ${removedAfter} ms after lifting`);

    await h.advance(9000);
    assert.equal(h.win.inlineFailsafeFired, undefined, 'inline fail-safe was not cancelled');
  });

  test('a failing or missing host still uncovers the page, and only logs', async () => {
    for (const failure of [
      async () => { throw new Error('no window'); },
      () => Promise.reject('bridge text error'),
    ]) {
      const h = harness({ finishStartup: failure });
      const done = h.controller.revealApplicationWindow();
      await h.advance(2500);
      await done;
      assert.ok(h.root.classList.contains('startup-ready'));
      assert.equal(h.curtain(), null);
      assert.equal(h.warnings.length, 1);
      assert.match(h.warnings[0], /finish_startup/);
    }
  });

  test('a resize reaches the page only in the visible settling pass', async () => {
    const h = harness();
    const resizes = [];
    h.win.addEventListener('resize', () => resizes.push(h.calls.length));
    const done = h.controller.revealApplicationWindow();
    await h.advance(2500);
    await done;
    assert.deepEqual(resizes, [1], 'one resize, after finish_startup');
  });
});

describe('bootstrap', () => {
  test('with no session shows the sign-in screen and reveals without the 3200 ms wait', async () => {
    const h = harness();
    const shown = [];
    const done = h.controller.bootstrap({
      restoreSession: async () => false,
      showSignIn: () => shown.push(h.clock.t),
      connect: () => assert.fail('must not connect when signed out'),
    });
    await h.advance(2500);
    await done;
    assert.deepEqual(shown, [0]);
    assert.equal(h.controller.startupInitialUiResolved, true);
    assert.equal(h.calls.length, 1);
    assert.ok(h.calls[0] >= 700 && h.calls[0] < 1000, `finish_startup at ${h.calls[0]} ms`);
  });

  test('a connection that never becomes ready is waited for 3200 ms, not longer', async () => {
    const h = harness();
    let connectedAt = null;
    h.controller.bootstrap({
      restoreSession: async () => true,
      mustChangePassword: () => false,
      refreshDevices: async () => { throw new Error('no devices'); },
      connect: () => { connectedAt = h.clock.t; return new Promise(() => {}); },
    });
    await h.advance(3150);
    assert.equal(connectedAt, 0);
    assert.deepEqual(h.calls, []);
    await h.advance(500);
    assert.equal(h.calls.length, 1);
    assert.ok(h.calls[0] >= 3200);
  });

  test('ready early still keeps the splash until 700 ms', async () => {
    const h = harness();
    h.controller.bootstrap({
      restoreSession: async () => true,
      mustChangePassword: () => false,
      connect: () => { setTimeout(() => h.controller.markStartupInitialUiReady(), 300); },
    });
    await h.advance(2500);
    assert.equal(h.calls.length, 1);
    assert.ok(h.calls[0] >= 700 && h.calls[0] < 1000, `finish_startup at ${h.calls[0]} ms`);
  });

  test('a temporary password skips connecting', async () => {
    const h = harness();
    let connected = false;
    h.controller.bootstrap({
      restoreSession: async () => true,
      mustChangePassword: () => true,
      connect: () => { connected = true; },
    });
    await h.advance(2500);
    assert.equal(connected, false);
    assert.equal(h.calls.length, 1);
  });

  test('a throwing session restore still ends in the reveal', async () => {
    const h = harness();
    h.controller.bootstrap({ restoreSession: async () => { throw new Error('boom'); } });
    await h.advance(2500);
    assert.equal(h.calls.length, 1);
    assert.ok(h.warnings.some((w) => /boom/.test(w)));
  });

  test('a hanging session restore is revealed by the 7000 ms fail-safe, once in total', async () => {
    const h = harness();
    let finishRestore;
    h.controller.armStartupFailsafe();
    const done = h.controller.bootstrap({ restoreSession: () => new Promise((resolve) => { finishRestore = resolve; }) });
    await h.advance(6900);
    assert.deepEqual(h.calls, []);
    await h.advance(700);
    assert.equal(h.calls.length, 1);
    assert.ok(h.calls[0] >= 7000);
    assert.equal(h.controller.startupInitialUiResolved, true);
    // The late bootstrap finish must not ask the host again.
    finishRestore(false);
    await h.advance(1000);
    await done;
    assert.equal(h.calls.length, 1);
  });
});

describe('promise rejections nobody handled', () => {
  // What the engine dispatches on the window for a rejection without a handler.
  function rejection(win, reason) {
    const event = new win.Event('unhandledrejection', { cancelable: true });
    event.reason = reason;
    return event;
  }

  test('each is logged once with the Murmelo prefix and the engine\'s own report is withheld', () => {
    const win = loadIndexPage();
    const lines = [];
    const remove = installRejectionLog({ window: win, log: (...args) => lines.push(args) });
    const failure = new Error('сбой');
    const first = rejection(win, failure);
    win.dispatchEvent(first);
    win.dispatchEvent(rejection(win, 'просто текст'));
    assert.deepEqual(lines, [['Murmelo unhandled promise rejection:', failure], ['Murmelo unhandled promise rejection:', 'просто текст']]);
    assert.equal(first.defaultPrevented, true);

    remove();
    const later = rejection(win, failure);
    win.dispatchEvent(later);
    assert.equal(lines.length, 2, 'removed: no longer logged');
    assert.equal(later.defaultPrevented, false);
  });

  test('without a window nothing is installed and nothing throws', () => {
    assert.doesNotThrow(() => installRejectionLog({ window: null, log: () => assert.fail('logged') })());
  });
});
