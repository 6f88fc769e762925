// One client process of the benchmark crowd: opens the sockets it is given, records when each watched
// push arrives (absolute milliseconds, comparable across processes), and answers the parent over IPC.
import { performance } from 'node:perf_hooks';
import WebSocket from 'ws';

const OPEN_BATCH = 50;
const KEEPALIVE_MS = 10000;
const clients = [];
const now = () => performance.timeOrigin + performance.now();

function openClient(wsUrl, authFrame, watchType) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(wsUrl, { perMessageDeflate: false });
    const client = { ws, receipts: [], welcomed: false };
    const timer = setTimeout(() => reject(new Error('no welcome within 30 s')), 30000);
    ws.on('open', () => ws.send(JSON.stringify(authFrame)));
    ws.on('message', (data) => {
      const at = now();
      const text = data.toString();
      if (text.includes(`"${watchType}"`)) { client.receipts.push(at); return; }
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

const handlers = {
  async open({ wsUrl, authFrames, watchType }) {
    for (let start = 0; start < authFrames.length; start += OPEN_BATCH) {
      const batch = authFrames.slice(start, start + OPEN_BATCH).map((f) => openClient(wsUrl, f, watchType));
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
