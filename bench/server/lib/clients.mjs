// A crowd of WebSocket clients in this process, each recording the arrival
// time of the pushes it is told to watch.
import { performance } from 'node:perf_hooks';
import WebSocket from 'ws';

const OPEN_BATCH = 50;
const KEEPALIVE_MS = 10000;

/**
 * Opens one authenticated socket per auth frame; resolves when every one got
 * `welcome`. Each client gets `receipts` (arrival times of frames of `watchType`).
 */
export async function openClients(wsUrl, authFrames, watchType = 'social-refresh') {
  const clients = [];
  for (let start = 0; start < authFrames.length; start += OPEN_BATCH) {
    const batch = authFrames.slice(start, start + OPEN_BATCH).map((frame) => openClient(wsUrl, frame, watchType));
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

function openClient(wsUrl, authFrame, watchType) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(wsUrl, { perMessageDeflate: false });
    const client = { ws, receipts: [], welcomed: false };
    const timer = setTimeout(() => reject(new Error('no welcome within 15 s')), 15000);
    ws.on('open', () => ws.send(JSON.stringify(authFrame)));
    ws.on('message', (data) => {
      const now = performance.now();
      const text = data.toString();
      // Cheap type test first: the watched pushes are what is being timed.
      if (text.includes(`"${watchType}"`)) { client.receipts.push(now); return; }
      if (!client.welcomed && text.includes('"welcome"')) {
        client.welcomed = true;
        clearTimeout(timer);
        resolve(client);
      }
    });
    ws.on('close', (code) => { if (!client.welcomed) { clearTimeout(timer); reject(new Error(`closed ${code} before welcome`)); } });
    ws.on('error', () => {});
  });
}

/**
 * For each trigger time and each client, the delay until that client's first
 * receipt at or after the trigger: how long a change took to be told.
 */
export function deliveryLatencies(triggers, clients) {
  const latencies = [];
  let missing = 0;
  for (const client of clients) {
    const receipts = client.receipts;
    let i = 0;
    for (const t of triggers) {
      while (i < receipts.length && receipts[i] < t) i += 1;
      if (i < receipts.length) latencies.push(receipts[i] - t);
      else missing += 1;
    }
  }
  return { latencies, missing };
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
