// Voice benchmark, run on demand:
//   node bench/voice/run.mjs [--sizes 2,6] [--runs 7] [--window 5]
// Uses MURMELO_BUILD_DIR like the tests. Starts the real server and one headless Chromium with a
// context per user (fake microphones), and prints:
//   - join latency: from the click on "Подключиться к голосу" to the first inbound audio packet (and to
//     audio from every peer), median of repeated runs, for each channel size, against a baseline measured
//     in the same run: two peer connections inside one page, connected directly (no server, no signalling);
//   - what each extra peer costs a client: CPU and proportional memory of the browser's process tree with
//     n people talking, minus the same tree with everybody signed in and idle, per peer connection end,
//     against the idle cost of one client.
import { readFileSync, readdirSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { parseArgs } from 'node:util';
import { startStack, signInPage } from '../../tests/e2e/page-session.mjs';
import {
  buildVoiceGuild, peerConnectionSpy, openVoicePreview, waitForJoined, waitForParticipants, waitForFlowingAudio,
} from '../../tests/support/voice.mjs';

const { values: opts } = parseArgs({
  options: {
    sizes: { type: 'string', default: '2,6' },
    runs: { type: 'string', default: '7' },
    window: { type: 'string', default: '5' },
  },
});
const SIZES = opts.sizes.split(',').map(Number).filter((n) => n >= 2).sort((a, b) => a - b);
const RUNS = Math.max(1, Number(opts.runs) || 7);
const WINDOW_S = Math.max(1, Number(opts.window) || 5);
const CLIENTS = Math.max(...SIZES);
// Six browsers' audio on a small shared machine can take a while to settle; waits are generous.
const LOADED_WAIT_MS = 60000;

const log = (line) => process.stderr.write(`${line}\n`);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// Runs that timed out (null) are left out of the median and counted apart.
const median = (values) => {
  const sorted = values.filter((v) => Number.isFinite(v)).sort((a, b) => a - b);
  if (!sorted.length) return Number.NaN;
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const fmt = (n, digits = 1) => (Number.isFinite(n) ? n.toFixed(digits) : '—');

// ---- the browser's process tree, read from /proc ---------------------------------------------------

const TICKS = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim()) || 100;

function processTable() {
  const table = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const comm = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      table.set(Number(name), { comm, ppid: Number(fields[1]), cpu: (Number(fields[11]) + Number(fields[12])) / TICKS });
    } catch { /* gone meanwhile */ }
  }
  return table;
}

// Chromium's processes: descendants of this process, without the server it started.
function browserTree() {
  const table = processTable();
  const mine = new Set([process.pid]);
  let grew = true;
  while (grew) {
    grew = false;
    for (const [pid, info] of table) {
      if (!mine.has(pid) && mine.has(info.ppid) && !info.comm.startsWith('murmelo-server')) { mine.add(pid); grew = true; }
    }
  }
  mine.delete(process.pid);
  return [...mine].map((pid) => ({ pid, ...table.get(pid) }));
}

function pssMiB(pid) {
  try {
    return Number(/Pss:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0) / 1024;
  } catch {
    return 0;
  }
}

async function sampleTree(seconds) {
  const before = browserTree();
  const started = performance.now();
  await sleep(seconds * 1000);
  const elapsed = (performance.now() - started) / 1000;
  const after = new Map(browserTree().map((p) => [p.pid, p]));
  let cpu = 0;
  for (const p of before) if (after.has(p.pid)) cpu += after.get(p.pid).cpu - p.cpu;
  const memory = [...after.keys()].reduce((sum, pid) => sum + pssMiB(pid), 0);
  return { cpuPercent: (cpu / elapsed) * 100, pssMiB: memory };
}

// ---- in-page measurements ----------------------------------------------------------------------------

// Two connections in one page, connected directly: the floor of any join.
function loopbackFirstPacket(page) {
  return page.evaluate(async () => {
    const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
    const started = performance.now();
    const a = new RTCPeerConnection();
    const b = new RTCPeerConnection();
    a.onicecandidate = (e) => e.candidate && b.addIceCandidate(e.candidate);
    b.onicecandidate = (e) => e.candidate && a.addIceCandidate(e.candidate);
    a.addTrack(stream.getAudioTracks()[0], stream);
    await a.setLocalDescription(await a.createOffer());
    await b.setRemoteDescription(a.localDescription);
    await b.setLocalDescription(await b.createAnswer());
    await a.setRemoteDescription(b.localDescription);
    let elapsed = null;
    while (elapsed === null && performance.now() - started < 20000) {
      const report = await b.getStats();
      report.forEach((s) => { if (s.type === 'inbound-rtp' && s.kind === 'audio' && s.packetsReceived > 0) elapsed = performance.now() - started; });
      if (elapsed === null) await new Promise((r) => setTimeout(r, 5));
    }
    a.close();
    b.close();
    stream.getTracks().forEach((t) => t.stop());
    return elapsed;
  });
}

// Clicks the preview's join button and polls the new connections until audio arrives.
function clickToAudio(page, peersExpected) {
  return page.evaluate(async (expected) => {
    const already = window.__voicePeers.length;
    const started = performance.now();
    document.getElementById('mrPreviewJoin').click();
    let first = null;
    let all = null;
    while (all === null && performance.now() - started < 30000) {
      const fresh = window.__voicePeers.slice(already).filter((pc) => pc.connectionState !== 'closed');
      let receiving = 0;
      for (const pc of fresh) {
        const report = await pc.getStats();
        let got = false;
        report.forEach((s) => { if (s.type === 'inbound-rtp' && s.kind === 'audio' && s.packetsReceived > 0) got = true; });
        if (got) receiving += 1;
      }
      const now = performance.now() - started;
      if (receiving > 0 && first === null) first = now;
      if (receiving >= expected) all = now;
      else await new Promise((r) => setTimeout(r, 5));
    }
    return { first, all };
  }, peersExpected);
}

function voiceCall(page, name, ...args) {
  return page.evaluate(async ([op, rest]) => {
    const { operations } = await import('/core/operations.js');
    return operations[op](...rest);
  }, [name, args]);
}

async function idle(page) {
  await page.waitForFunction(async () => {
    const { state } = await import('/core/shared.js');
    return !state.activeVoiceChannel && !state.voiceSwitchPendingId && !state.localStream;
  }, null, { timeout: 20000 });
}

// ---- the run -------------------------------------------------------------------------------------------

async function main() {
  log(`voice bench: sizes ${SIZES.join(', ')}, ${RUNS} runs each, ${WINDOW_S} s windows`);
  const stack = await startStack();
  try {
    const setup = await buildVoiceGuild(stack.server, { count: CLIENTS, nicknames: Array.from({ length: CLIENTS }, (_, i) => `Скамья ${i + 1}`) });
    const clients = [];
    for (const user of setup.users) {
      const context = await stack.browser.newContext({ viewport: { width: 1280, height: 800 } });
      const spy = peerConnectionSpy();
      await context.addInitScript(spy.fn, spy.arg);
      clients.push((await signInPage(stack, user, { context })).page);
    }
    const [measured, ...others] = clients;

    const baseline = [];
    for (let i = 0; i < RUNS; i += 1) baseline.push(await loopbackFirstPacket(measured));
    const baselineMs = median(baseline);

    const latencyRows = [];
    for (const size of SIZES) {
      const present = others.slice(0, size - 1);
      for (const page of present) {
        await voiceCall(page, 'joinVoiceChannel', setup.open.id, null, { preserveView: true });
        await waitForJoined(page, setup.open.id);
      }
      await waitForParticipants(present[0], size - 1, LOADED_WAIT_MS);
      const firsts = [];
      const alls = [];
      for (let run = 0; run < RUNS; run += 1) {
        await openVoicePreview(measured, setup.guild.name, setup.open.name);
        const { first, all } = await clickToAudio(measured, size - 1);
        firsts.push(first);
        alls.push(all);
        await voiceCall(measured, 'leaveVoiceChannel');
        await idle(measured);
        await waitForParticipants(present[0], size - 1, LOADED_WAIT_MS);
      }
      for (const page of present) {
        await voiceCall(page, 'leaveVoiceChannel');
        await idle(page);
      }
      latencyRows.push({ size, first: median(firsts), all: median(alls), timedOut: alls.filter((v) => v === null).length });
      log(`  ${size} people: first packet ${firsts.map((v) => fmt(v, 0)).join(', ')} ms`);
    }

    const idleTree = await sampleTree(WINDOW_S);
    const perClientIdle = { cpu: idleTree.cpuPercent / CLIENTS, pss: idleTree.pssMiB / CLIENTS };
    const costRows = [];
    for (let n = 1; n <= CLIENTS; n += 1) {
      const page = clients[n - 1];
      await voiceCall(page, 'joinVoiceChannel', setup.open.id, null, { preserveView: true });
      await waitForJoined(page, setup.open.id);
      if (n < 2) continue;
      for (const each of clients.slice(0, n)) await waitForFlowingAudio(each, n - 1);
      const tree = await sampleTree(WINDOW_S);
      const ends = n * (n - 1);
      costRows.push({
        n, cpu: (tree.cpuPercent - idleTree.cpuPercent) / ends, pss: (tree.pssMiB - idleTree.pssMiB) / ends,
      });
    }

    console.log('\nJoin latency: click → inbound audio (median)');
    console.log(`  baseline: direct loopback pair in one page  ${fmt(baselineMs)} ms`);
    for (const row of latencyRows) {
      console.log(`  ${row.size} participants: first packet ${fmt(row.first)} ms (×${fmt(row.first / baselineMs, 2)} baseline),`
        + ` all ${row.size - 1} peers ${fmt(row.all)} ms (×${fmt(row.all / baselineMs, 2)})`
        + (row.timedOut ? `; ${row.timedOut} of ${RUNS} runs got no audio from every peer within 30 s` : ''));
    }
    console.log(`\nCost per peer connection end, over an idle signed-in client (${fmt(perClientIdle.cpu, 2)} % CPU, ${fmt(perClientIdle.pss)} MiB PSS)`);
    for (const row of costRows) {
      console.log(`  ${row.n} in the call (${row.n * (row.n - 1)} ends): ${fmt(row.cpu, 2)} % CPU (×${fmt(row.cpu / perClientIdle.cpu, 2)} idle client),`
        + ` ${fmt(row.pss, 1)} MiB (×${fmt(row.pss / perClientIdle.pss, 2)} idle client)`);
    }
  } finally {
    await stack.stop();
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
