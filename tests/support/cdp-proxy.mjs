// A loopback proxy in front of the host engine's remote-debugging port, so that Playwright can drive the
// host's page. It forwards the HTTP discovery routes (with the addresses rewritten to itself) and every
// WebSocket message both ways, and mends the two places where Playwright expects a newer engine:
// - `Browser.setDownloadBehavior` is refused by the engine ("Browser context management is not
//   supported"); the proxy answers it itself with an empty result;
// - Playwright's visibility check calls `Element.prototype.checkVisibility`, which Chromium 102 lacks;
//   the proxy rewrites that call to Playwright's older rule (inside a closed <details> is hidden).
import http from 'node:http';
import { once } from 'node:events';
import WebSocket, { WebSocketServer } from 'ws';

const VISIBILITY_CALL = 'Element.prototype.checkVisibility.call(element)';
const VISIBILITY_FALLBACK = "((d) => !(d && d !== element && d.nodeName === 'DETAILS' && !d.open))(element.closest('details,summary'))";

/** What the proxy sends on for one message from Playwright: `{ reply }` to answer it here, or `{ forward }`. */
export function translateClientMessage(text) {
  let message;
  try {
    message = JSON.parse(text);
  } catch {
    return { forward: text };
  }
  if (message.method === 'Browser.setDownloadBehavior') {
    const reply = { id: message.id, result: {} };
    if (message.sessionId) reply.sessionId = message.sessionId;
    return { reply: JSON.stringify(reply) };
  }
  return { forward: text.includes(VISIBILITY_CALL) ? text.split(VISIBILITY_CALL).join(VISIBILITY_FALLBACK) : text };
}

/** Starts the proxy for the engine on `upstreamPort`. Returns `{ url, port, close() }`. */
export async function startCdpProxy(upstreamPort) {
  const upstream = `127.0.0.1:${upstreamPort}`;
  const server = http.createServer(async (req, res) => {
    try {
      const reply = await fetch(`http://${upstream}${req.url}`);
      const own = `127.0.0.1:${server.address().port}`;
      const body = (await reply.text()).split(upstream).join(own).split(`localhost:${upstreamPort}`).join(own);
      res.writeHead(reply.status, { 'Content-Type': reply.headers.get('content-type') || 'application/json' });
      res.end(body);
    } catch (error) {
      res.writeHead(502, { 'Content-Type': 'text/plain' });
      res.end(`engine not reachable: ${error.message}`);
    }
  });
  const sockets = new WebSocketServer({ noServer: true, perMessageDeflate: false, maxPayload: 256 * 1024 * 1024 });
  const live = new Set();
  server.on('upgrade', (req, socket, head) => {
    sockets.handleUpgrade(req, socket, head, (client) => bridge(client, `ws://${upstream}${req.url}`, live));
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const { port } = server.address();
  return {
    port,
    url: `http://127.0.0.1:${port}`,
    async close() {
      for (const socket of live) socket.terminate();
      sockets.close();
      server.closeAllConnections?.();
      await new Promise((resolve) => server.close(() => resolve()));
    },
  };
}

function bridge(client, upstreamUrl, live) {
  const engine = new WebSocket(upstreamUrl, { perMessageDeflate: false, maxPayload: 256 * 1024 * 1024 });
  live.add(client);
  live.add(engine);
  const waiting = [];
  const toEngine = (text) => (engine.readyState === WebSocket.OPEN ? engine.send(text) : waiting.push(text));
  engine.on('open', () => waiting.splice(0).forEach((text) => engine.send(text)));
  client.on('message', (data) => {
    const { reply, forward } = translateClientMessage(data.toString());
    if (reply) client.send(reply);
    else toEngine(forward);
  });
  engine.on('message', (data) => {
    if (client.readyState === WebSocket.OPEN) client.send(data.toString());
  });
  const closeBoth = () => {
    live.delete(client);
    live.delete(engine);
    if (client.readyState === WebSocket.OPEN) client.close();
    if (engine.readyState === WebSocket.OPEN || engine.readyState === WebSocket.CONNECTING) engine.terminate();
  };
  client.on('close', closeBoth);
  engine.on('close', closeBoth);
  client.on('error', closeBoth);
  engine.on('error', closeBoth);
}
