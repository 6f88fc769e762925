// One client process of the benchmark crowd: opens the sockets it is given, records when each watched
// push arrives (absolute milliseconds, comparable across processes), and answers the parent over IPC.
import { performance } from 'node:perf_hooks';
import WebSocket from 'ws';
import { openWatchingClient } from './watch-client.mjs';

const OPEN_BATCH = 50;
const KEEPALIVE_MS = 10000;
const clients = [];
const now = () => performance.timeOrigin + performance.now();

const handlers = {
  async open({ wsUrl, authFrames, watchType }) {
    for (let start = 0; start < authFrames.length; start += OPEN_BATCH) {
      const batch = authFrames.slice(start, start + OPEN_BATCH).map((f) => openWatchingClient(wsUrl, f, watchType, { now, timeoutMs: 30000 }));
      clients.push(...(await Promise.all(batch)));
    }
    setInterval(() => {
      for (const c of clients) if (c.ws.readyState === WebSocket.OPEN) c.ws.send('{"type":"ping","ts":0}');
    }, KEEPALIVE_MS).unref();
    return clients.length;
  },
  reset() { for (const c of clients) c.receipts.length = 0; return true; },
  // How many of the first `count` clients have a receipt at or after `since`.
  delivered({ count, since }) {
    return clients.slice(0, count).filter((c) => c.receipts.length > 0 && c.receipts[c.receipts.length - 1] >= since).length;
  },
  receipts({ count }) { return clients.slice(0, count).map((c) => c.receipts); },
  closedCount() { return clients.filter((c) => c.ws.readyState !== WebSocket.OPEN).length; },
  async close() {
    await Promise.all(clients.map((c) => new Promise((resolve) => {
      if (c.ws.readyState === WebSocket.CLOSED) return resolve();
      c.ws.once('close', resolve);
      c.ws.close(1000, 'user disconnect');
      return undefined;
    })));
    clients.length = 0;
    return true;
  },
};

process.on('message', async ({ id, op, args }) => {
  try {
    process.send({ id, result: await handlers[op](args) });
  } catch (err) {
    process.send({ id, error: String(err?.message || err) });
  }
});
