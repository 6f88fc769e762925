// A crowd of WebSocket clients in this process, each recording the arrival
// time of the pushes it is told to watch.
import { performance } from 'node:perf_hooks';
import WebSocket from 'ws';
import { openWatchingClient } from './watch-client.mjs';

const OPEN_BATCH = 50;
const KEEPALIVE_MS = 10000;

/**
 * Opens one authenticated socket per auth frame; resolves when every one got
 * `welcome`. Each client gets `receipts` (arrival times of frames of `watchType`).
 */
export async function openClients(wsUrl, authFrames, watchType = 'social-refresh') {
  const clients = [];
  for (let start = 0; start < authFrames.length; start += OPEN_BATCH) {
    const batch = authFrames.slice(start, start + OPEN_BATCH).map((frame) => openWatchingClient(wsUrl, frame, watchType, { now: () => performance.now(), timeoutMs: 15000 }));
    clients.push(...(await Promise.all(batch)));
  }
  const timer = setInterval(() => {
    for (const c of clients) if (c.ws.readyState === WebSocket.OPEN) c.ws.send('{"type":"ping","ts":0}');
  }, KEEPALIVE_MS);
  timer.unref();
  return {
    clients,
    reset() { for (const c of clients) c.receipts.length = 0; },
    async close() {
      clearInterval(timer);
      await Promise.all(clients.map((c) => new Promise((resolve) => {
        if (c.ws.readyState === WebSocket.CLOSED) return resolve();
        c.ws.once('close', resolve);
        c.ws.close(1000, 'user disconnect');
        return undefined;
      })));
    },
    closedCount: () => clients.filter((c) => c.ws.readyState !== WebSocket.OPEN).length,
  };
}

/** Waits until every client has a receipt at or after `since`, or the timeout. */
export async function waitForDelivery(clients, since, timeoutMs) {
  const deadline = performance.now() + timeoutMs;
  while (performance.now() < deadline) {
    if (clients.every((c) => c.receipts.length > 0 && c.receipts[c.receipts.length - 1] >= since)) return true;
    await new Promise((r) => setTimeout(r, 2));
  }
  return false;
}
