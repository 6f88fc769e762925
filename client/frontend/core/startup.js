// Start-up sequence: wait for the first complete layout (bounded), settle it under the curtain, ask the
// host to show the window, then lift the curtain. Every path ends in exactly one reveal.

import { ui as defaultUi, waitMs } from './shared.js';
import { invokeHost } from '../utils/host.js';

export const STARTUP_MIN_SPLASH_MS = 700;
export const STARTUP_INITIAL_UI_WAIT_MS = 3200;
export const STARTUP_FAILSAFE_MS = 7000;
export const STARTUP_CURTAIN_REMOVE_MS = 360;
const FONTS_WAIT_MS = 250;
const FRAME_FALLBACK_MS = 90;
const SETTLE_TAIL_MS = 45;

// Named points of the start-up run on the page's timeline, for the start-up benchmark and profiles.
function markStage(name) {
  try { globalThis.performance?.mark?.(`murmelo:${name}`); } catch { /* marks are a diagnostic */ }
}

function monotonicNow() {
  return globalThis.performance && typeof performance.now === 'function' ? performance.now() : Date.now();
}

/**
 * The next animation frame, or 90 ms when no frame comes first. A hidden document gets no frames
 * at all (the host keeps the window hidden until the reveal), so there it returns at once: the
 * forced layout before it has already done what the frame would.
 */
function nextFrame(run) {
  if (run.getDoc()?.visibilityState === 'hidden') return Promise.resolve();
  return new Promise((resolve) => {
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      resolve();
    };
    const timer = setTimeout(finish, FRAME_FALLBACK_MS);
    const win = run.getWin();
    if (win && typeof win.requestAnimationFrame === 'function') {
      try { win.requestAnimationFrame(finish); } catch { /* the timer still ends the wait */ }
    }
  });
}

async function waitForFonts(run) {
  const fonts = run.getDoc()?.fonts;
  if (!fonts || !fonts.ready || typeof fonts.ready.then !== 'function') return;
  let timer;
  await Promise.race([
    fonts.ready.catch(() => {}),
    new Promise((resolve) => { timer = setTimeout(resolve, FONTS_WAIT_MS); }),
  ]);
  clearTimeout(timer);
}

function forceLayout(run) {
  const doc = run.getDoc();
  const { elements } = run;
  const targets = [doc?.documentElement, doc?.body, elements.appShell, elements.rightGuildMembersList, elements.friendsList];
  for (const el of targets) {
    try {
      if (!el) continue;
      el.getBoundingClientRect();
      void el.offsetHeight;
    } catch { /* measuring is only a nudge */ }
  }
}

/**
 * Lays the page out under the curtain so the first visible frame is already final. A hidden
 * document is done once the forced layout is: no frame comes to settle after.
 */
async function settleLayout(run, visible = false) {
  await waitForFonts(run);
  forceLayout(run);
  if (run.getDoc()?.visibilityState === 'hidden') return;
  await nextFrame(run);
  if (visible) {
    const win = run.getWin();
    try { win?.dispatchEvent(new win.Event('resize')); } catch { /* nothing listens yet */ }
  }
  await nextFrame(run);
  await waitMs(SETTLE_TAIL_MS);
}

function liftCurtain(run) {
  const doc = run.getDoc();
  const win = run.getWin();
  const root = doc?.documentElement;
  if (root) {
    root.classList.remove('startup-pending');
    root.classList.add('startup-ready');
  }
  if (win && win.__mrStartupCurtainFailsafe != null) {
    clearTimeout(win.__mrStartupCurtainFailsafe);
    win.__mrStartupCurtainFailsafe = null;
  }
}

async function revealWindow(run) {
  if (run.windowReleased) return;
  run.windowReleased = true;
  markStage('reveal');

  const remaining = STARTUP_MIN_SPLASH_MS - (run.now() - run.startedAt);
  if (remaining > 0) await waitMs(remaining);

  try { await settleLayout(run, false); } catch (error) { run.log('Murmelo startup layout failed:', error); }
  markStage('finish-startup');
  try {
    await run.finishStartup();
  } catch (error) {
    run.log('Murmelo finish_startup failed:', error?.message || error);
  }
  markStage('window-shown');
  try { await settleLayout(run, true); } catch (error) { run.log('Murmelo startup layout failed:', error); }

  liftCurtain(run);
  await nextFrame(run);
  await waitMs(STARTUP_CURTAIN_REMOVE_MS);
  run.getDoc()?.getElementById('startupCurtain')?.remove();
}

function markInitialUiReady(run) {
  if (run.initialUiResolved) return;
  run.initialUiResolved = true;
  markStage('initial-ui');
  run.resolveInitialUi();
}

// Signed in: devices, then the connection, then the first complete screen (bounded).
async function startSignedIn(run, hooks) {
  try {
    await hooks.refreshDevices?.();
  } catch { /* device labels are a nicety at start */ }
  try {
    const connecting = hooks.connect?.();
    if (connecting && typeof connecting.then === 'function') {
      connecting.catch((error) => run.log('Murmelo connect failed:', error));
    }
  } catch (error) {
    run.log('Murmelo connect failed:', error);
  }
  let timer;
  await Promise.race([
    run.initialUiReady,
    new Promise((resolve) => { timer = setTimeout(resolve, STARTUP_INITIAL_UI_WAIT_MS); }),
  ]);
  clearTimeout(timer);
}

/**
 * The start-up run. `hooks`: restoreSession() -> boolean, mustChangePassword() -> boolean,
 * showSignIn(), refreshDevices(), connect(). Whatever happens, it ends in the reveal.
 */
async function bootstrap(run, hooks = {}) {
  try {
    const restored = hooks.restoreSession ? await hooks.restoreSession() : false;
    if (!restored) {
      hooks.showSignIn?.();
      markInitialUiReady(run);
      return;
    }
    if (hooks.mustChangePassword?.()) {
      markInitialUiReady(run);
      return;
    }
    await startSignedIn(run, hooks);
  } catch (error) {
    run.log('Murmelo startup failed:', error);
  } finally {
    await revealWindow(run);
  }
}

/** Reveals the page 7000 ms after start even if the start-up run never finishes. */
function armFailsafe(run) {
  if (run.failsafeTimer !== null) return;
  const delay = Math.max(0, STARTUP_FAILSAFE_MS - (run.now() - run.startedAt));
  run.failsafeTimer = setTimeout(() => {
    markInitialUiReady(run);
    revealWindow(run).catch((error) => run.log('Murmelo reveal failed:', error));
  }, delay);
}

/**
 * One start-up run. Everything the sequence touches can be handed in, so it can be driven without a
 * browser; the defaults are the live page.
 */
export function createStartupController(options = {}) {
  const now = options.now || monotonicNow;
  const run = {
    now,
    getDoc: () => options.document || globalThis.document,
    getWin: () => options.window || globalThis.window,
    elements: options.ui || defaultUi,
    finishStartup: options.finishStartup || (() => invokeHost('finish_startup', {})),
    log: options.log || ((...args) => console.warn(...args)),
    startedAt: options.startedAt ?? now(),
    windowReleased: false,
    initialUiResolved: false,
    resolveInitialUi: null,
    initialUiReady: null,
    failsafeTimer: null,
  };
  run.initialUiReady = new Promise((resolve) => { run.resolveInitialUi = resolve; });

  return {
    startupAnimationStartedAt: run.startedAt,
    startupInitialUiReady: run.initialUiReady,
    markStartupInitialUiReady: () => markInitialUiReady(run),
    settleStartupLayout: (visible = false) => settleLayout(run, visible),
    startupFrame: () => nextFrame(run),
    revealApplicationWindow: () => revealWindow(run),
    bootstrap: (hooks = {}) => bootstrap(run, hooks),
    armStartupFailsafe: () => armFailsafe(run),
    get startupWindowReleased() { return run.windowReleased; },
    get startupInitialUiResolved() { return run.initialUiResolved; },
  };
}

/**
 * Logs each promise rejection that nothing handled, once, with the Murmelo prefix. The engine's own
 * report of it is withheld, so one failure makes one line. Returns the function that removes it.
 */
export function installRejectionLog({ window: win = globalThis.window, log = (...args) => console.error(...args) } = {}) {
  if (typeof win?.addEventListener !== 'function') return () => {};
  const onRejection = (event) => {
    event.preventDefault();
    log('Murmelo unhandled promise rejection:', event.reason);
  };
  win.addEventListener('unhandledrejection', onRejection);
  return () => win.removeEventListener('unhandledrejection', onRejection);
}

// The page's own start-up run; its clock starts when this module is evaluated.
const startup = createStartupController();

export const startupAnimationStartedAt = startup.startupAnimationStartedAt;
export const startupInitialUiReady = startup.startupInitialUiReady;
export const markStartupInitialUiReady = startup.markStartupInitialUiReady;
export const settleStartupLayout = startup.settleStartupLayout;
export const revealApplicationWindow = startup.revealApplicationWindow;
export const runStartup = startup.bootstrap;
export const armStartupFailsafe = startup.armStartupFailsafe;
