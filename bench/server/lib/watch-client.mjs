// One benchmark socket: authenticates, resolves at `welcome`, and records when each watched push arrives.
import WebSocket from 'ws';

/**
 * @param {string} wsUrl
 * @param {object} authFrame
 * @param {string} watchType the push type whose arrival times go into `receipts`
 * @param {{ now: () => number, timeoutMs: number }} options the clock of the receipts and the welcome wait
 */
export function openWatchingClient(wsUrl, authFrame, watchType, { now, timeoutMs }) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(wsUrl, { perMessageDeflate: false });
    const client = { ws, receipts: [], welcomed: false };
    const timer = setTimeout(() => reject(new Error(`no welcome within ${timeoutMs / 1000} s`)), timeoutMs);
    ws.on('open', () => ws.send(JSON.stringify(authFrame)));
    ws.on('message', (data) => {
      const at = now();
      const text = data.toString();
      // Cheap type test first: the watched pushes are what is being timed.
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
