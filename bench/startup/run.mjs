#!/usr/bin/env node
// Start-up benchmark of the desktop host, run on demand (not part of the tests).
//
//   node bench/startup/run.mjs [--runs N] [--idle-seconds S]
//
// Launches the real host N times on a private X display and measures, per run:
//   - reveal: process start until the main window is mapped and the splash is gone;
//   - overhead over the floor: the reveal minus the page's own minimum, which is its main
//     module's start plus the 700 ms the splash is kept at least (read from the page);
//   - idle PSS: S idle seconds after the reveal, the proportional set size summed over
//     the whole process tree (the host and the engine's helper processes).
// The fixture host (same code, a tiny page that never asks for the reveal: its
// host's fail-safe reveal ends its start-up) runs in the same process as the
// baseline for the start to the splash and for memory.
// Window events come from the X server as they happen, not from polling.
// Binaries are taken from $MURMELO_BUILD_DIR (default build/).
import { readFileSync, readdirSync } from 'node:fs';
import { Desktop, hostBinary, fixtureHostBinary, sleep, freePort } from '../../client/host/tests/e2e/support/host-harness.mjs';
import { connectToPage } from '../../client/host/tests/e2e/support/cdp.mjs';
import { WindowEvents } from './lib/window-events.mjs';

const AIM_REVEAL_MS = 1000;
const AIM_SPLASH_TO_MAIN_MS = 1100;
const AIM_PSS_MIB = 250;
const AIM_OVERHEAD_MS = 100;
const PAGE_MIN_SPLASH_MS = 700;

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
}
const runs = option('--runs', 5);
const idleSeconds = option('--idle-seconds', 5);

function descendants(rootPid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      /* ended meanwhile */
    }
  }
  const all = [rootPid];
  for (let i = 0; i < all.length; i++) all.push(...(children.get(all[i]) || []));
  return all;
}

function treePssMiB(rootPid) {
  let kib = 0;
  for (const pid of descendants(rootPid)) {
    try {
      const m = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m);
      if (m) kib += Number(m[1]);
    } catch {
      /* ended meanwhile */
    }
  }
  return kib / 1024;
}

// When the page's main module started, on this machine's clock (epoch ms).
async function pageModuleStart(port) {
  const page = await connectToPage(port, (url) => url === 'murmelo://app/');
  try {
    // The module's start and the run's named stages, on the wall clock.
    return await page.evaluate(`import('/core/startup.js').then((m) => ({
      start: performance.timeOrigin + m.startupAnimationStartedAt,
      navigation: performance.timeOrigin,
      stages: Object.fromEntries(performance.getEntriesByType('mark')
        .filter((e) => e.name.startsWith('murmelo:'))
        .map((e) => [e.name.slice(8), performance.timeOrigin + e.startTime])),
    }))`);
  } finally {
    page.close();
  }
}

const SPLASH = [440, 280];
const MAIN = [1240, 760];

// Waits for the splash, then for the reveal (the fixture's page never asks for it: its host's
// fail-safe reveal ends its start-up); both as times since launch.
async function startUp(events, host) {
  const timeLeft = () => Math.max(1000, host.startedAt + 20000 - Date.now());
  const result = {};
  try {
    result.splashMs = (await events.until(() => events.mapped(...SPLASH), timeLeft())) - host.startedAt;
    const revealed = () => events.mapped(...MAIN) && !events.mapped(...SPLASH);
    result.revealMs = (await events.until(revealed, timeLeft())) - host.startedAt;
  } catch {
    /* reported as not reached */
  }
  return result;
}

// The real host's reveal, with its page opened on a debugging port to read the page's timeline.
async function measureReveal(desktop, events) {
  const port = await freePort();
  const host = desktop.launch(hostBinary, { debugPort: port });
  const { splashMs, revealMs } = await startUp(events, host);
  let overheadMs;
  const stages = {};
  const fromSplash = {};
  if (revealMs !== undefined) {
    const timeline = await pageModuleStart(port);
    const splashAt = host.startedAt + splashMs;
    // Where the time between the splash and the main window goes: the page's navigation, the
    // loading and evaluation of its modules up to the main module's start, then the page's own run.
    fromSplash.navigation = timeline.navigation - splashAt;
    fromSplash.moduleStart = timeline.start - splashAt;
    fromSplash.mainShown = host.startedAt + revealMs - splashAt;
    const floor = timeline.start + PAGE_MIN_SPLASH_MS;
    overheadMs = host.startedAt + revealMs - floor;
    for (const [name, at] of Object.entries(timeline.stages)) stages[name] = at - floor;
    stages['main mapped'] = overheadMs;
  }
  await desktop.stopHosts();
  return { splashMs, revealMs, overheadMs, stages, fromSplash };
}

// Idle memory S seconds after start-up, in a launch of its own: an open debugging session
// would add its own.
async function measureIdleMemory(desktop, events, binary) {
  const host = desktop.launch(binary);
  const { splashMs } = await startUp(events, host);
  await sleep(idleSeconds * 1000);
  const pss = treePssMiB(host.pid);
  await desktop.stopHosts();
  return { splashMs, pss };
}

function stats(values) {
  const v = values.filter((x) => x !== undefined).sort((a, b) => a - b);
  if (!v.length) return null;
  const median = v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
  return { median, min: v[0], max: v[v.length - 1], n: v.length };
}

const fmt = (s, unit, digits = 0) =>
  s ? `median ${s.median.toFixed(digits)} ${unit} (min ${s.min.toFixed(digits)}, max ${s.max.toFixed(digits)}, n=${s.n})` : 'not reached';

const desktop = await Desktop.start({ tray: true });
const events = new WindowEvents(desktop.env);
await events.ready();
// Extra engine switches to try, for both hosts alike (e.g. MURMELO_BENCH_ENGINE_FLAGS="--renderer-process-limit=1").
if (process.env.X_TRIM) desktop.env.X_TRIM = "1";
const extraFlags = process.env.MURMELO_BENCH_ENGINE_FLAGS?.trim();
if (extraFlags) desktop.env.QTWEBENGINE_CHROMIUM_FLAGS = `${desktop.env.QTWEBENGINE_CHROMIUM_FLAGS} ${extraFlags}`;
try {
  const real = [];
  const baseline = [];
  for (let i = 0; i < runs; i++) {
    baseline.push(await measureIdleMemory(desktop, events, fixtureHostBinary));
    real.push({
      ...(await measureReveal(desktop, events)),
      pss: (await measureIdleMemory(desktop, events, hostBinary)).pss,
    });
    process.stderr.write(`run ${i + 1}/${runs} done\n`);
  }
  const reveal = stats(real.map((r) => r.revealMs));
  const pss = stats(real.map((r) => r.pss));
  const overhead = stats(real.map((r) => r.overheadMs));
  const splash = stats(real.map((r) => r.splashMs));
  const baseSplash = stats(baseline.map((r) => r.splashMs));
  const basePss = stats(baseline.map((r) => r.pss));
  console.log(`host: ${hostBinary}`);
  console.log(`start -> splash shown:                 ${fmt(splash, 'ms')}`);
  console.log(`start -> main shown, splash gone:      ${fmt(reveal, 'ms')}`);
  console.log(`reveal over the page's floor:          ${fmt(overhead, 'ms')}`);
  const splashStage = (name) => stats(real.map((r) => r.fromSplash?.[name]));
  console.log(`splash -> page navigation starts:      ${fmt(splashStage('navigation'), 'ms')}`);
  console.log(`splash -> page module starts:          ${fmt(splashStage('moduleStart'), 'ms')}`);
  console.log(`splash -> main shown:                  ${fmt(splashStage('mainShown'), 'ms')}`);
  console.log(`idle PSS of the process tree:          ${fmt(pss, 'MiB', 1)}`);
  // Where the overhead goes: each stage of the page's run, relative to the floor (negative: before it).
  for (const name of ['initial-ui', 'reveal', 'finish-startup', 'window-shown', 'main mapped']) {
    const s = stats(real.map((r) => r.stages[name]));
    if (s) console.log(`  stage ${name.padEnd(15)} at floor ${s.median >= 0 ? '+' : ''}${s.median.toFixed(0)} ms (min ${s.min.toFixed(0)}, max ${s.max.toFixed(0)})`);
  }
  console.log(`baseline (fixture page) start -> splash: ${fmt(baseSplash, 'ms')}`);
  console.log(`baseline (fixture page) idle PSS:        ${fmt(basePss, 'MiB', 1)}`);
  if (reveal) console.log(`reveal / aim ${AIM_REVEAL_MS} ms: ${(reveal.median / AIM_REVEAL_MS).toFixed(2)}`);
  const mainShown = splashStage('mainShown');
  if (mainShown) console.log(`splash -> main shown / aim ${AIM_SPLASH_TO_MAIN_MS} ms: ${(mainShown.median / AIM_SPLASH_TO_MAIN_MS).toFixed(2)}`);
  if (pss) console.log(`PSS / aim ${AIM_PSS_MIB} MiB: ${(pss.median / AIM_PSS_MIB).toFixed(2)}`);
  if (overhead) console.log(`overhead over the floor / aim ${AIM_OVERHEAD_MS} ms: ${(overhead.median / AIM_OVERHEAD_MS).toFixed(2)}`);
  if (splash && baseSplash) console.log(`start -> splash, host / baseline: ${(splash.median / baseSplash.median).toFixed(2)}`);
  if (pss && basePss) console.log(`idle PSS, host / baseline: ${(pss.median / basePss.median).toFixed(2)}`);
} finally {
  events.stop();
  await desktop.stop();
}
