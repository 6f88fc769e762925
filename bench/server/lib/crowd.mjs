// A crowd of WebSocket clients spread over several client processes, so that the clients are not what
// limits the measured server. Each client records the arrival times of the pushes it watches.
import { fork } from 'node:child_process';
import { performance } from 'node:perf_hooks';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

/** The clock the workers stamp receipts with: absolute milliseconds. */
export const clock = () => performance.timeOrigin + performance.now();

function startWorker() {
  const child = fork(path.join(here, 'crowd-worker.mjs'), [], { stdio: ['ignore', 'inherit', 'inherit', 'ipc'] });
  let next = 0;
  const pending = new Map();
  child.on('message', ({ id, result, error }) => {
    const waiter = pending.get(id);
    pending.delete(id);
    if (error) waiter.reject(new Error(error)); else waiter.resolve(result);
  });
  child.once('exit', (code) => {
    for (const waiter of pending.values()) waiter.reject(new Error(`crowd worker exited ${code}`));
  });
  return {
    child,
    call(op, args = {}) {
      next += 1;
      const id = next;
      return new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject });
        child.send({ id, op, args });
      });
    },
  };
}

/**
 * Opens one socket per auth frame, dealt round-robin-free in contiguous slices to `processes` workers.
 * Client i (in auth-frame order) lives in worker floor(i / slice).
 */
export async function openCrowd(wsUrl, authFrames, { processes = 4, watchType = 'social-refresh' } = {}) {
  const slice = Math.ceil(authFrames.length / processes);
  const workers = [];
  for (let w = 0; w * slice < authFrames.length; w += 1) workers.push({ ...startWorker(), from: w * slice, frames: authFrames.slice(w * slice, (w + 1) * slice) });
  await Promise.all(workers.map((w) => w.call('open', { wsUrl, authFrames: w.frames, watchType })));
  // How many of a worker's clients fall inside the first `count` clients of the crowd.
  const share = (w, count) => Math.max(0, Math.min(w.frames.length, count - w.from));
  return {
    size: authFrames.length,
    reset: () => Promise.all(workers.map((w) => w.call('reset'))),
    async delivered(count, since) {
      const parts = await Promise.all(workers.map((w) => (share(w, count) ? w.call('delivered', { count: share(w, count), since }) : 0)));
      return parts.reduce((a, b) => a + b, 0);
    },
    async receipts(count) {
      const parts = await Promise.all(workers.map((w) => (share(w, count) ? w.call('receipts', { count: share(w, count) }) : [])));
      return parts.flat();
    },
    async closedCount() {
      return (await Promise.all(workers.map((w) => w.call('closedCount')))).reduce((a, b) => a + b, 0);
    },
    async close() {
      await Promise.all(workers.map((w) => w.call('close')));
      for (const w of workers) w.child.kill();
    },
  };
}

/** Waits until the first `count` clients all have a receipt at or after `since`, or the timeout. */
export async function waitForDelivery(crowd, count, since, timeoutMs) {
  const deadline = clock() + timeoutMs;
  while (clock() < deadline) {
    if ((await crowd.delivered(count, since)) >= count) return true;
    await new Promise((r) => setTimeout(r, 5));
  }
  return false;
}

