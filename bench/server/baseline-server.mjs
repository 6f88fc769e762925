// Minimal Node `ws` fan-out server used as the baseline of the server
// benchmark: the same handshake shape, a broadcast trigger, a unicast
// trigger and a static social snapshot, with no storage behind them.
import http from 'node:http';
import { WebSocketServer } from 'ws';

const sockets = new Map(); // session token -> socket
let snapshot = '{}';

function readBody(req) {
  return new Promise((resolve) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks).toString()));
  });
}

function reply(res, status, text) {
  res.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8', 'Content-Length': Buffer.byteLength(text) });
  res.end(text);
}

const server = http.createServer(async (req, res) => {
  if (req.method === 'POST' && req.url === '/broadcast') {
    const frame = await readBody(req);
    for (const ws of sockets.values()) ws.send(frame);
    return reply(res, 200, '{}');
  }
  if (req.method === 'POST' && req.url.startsWith('/unicast/')) {
    const frame = await readBody(req);
    sockets.get(decodeURIComponent(req.url.slice('/unicast/'.length)))?.send(frame);
    return reply(res, 200, '{}');
  }
  if (req.method === 'PUT' && req.url === '/snapshot') {
    snapshot = await readBody(req);
    return reply(res, 200, '{}');
  }
  if (req.method === 'GET' && req.url === '/api/social') {
    if (!req.headers['x-server-key'] || !req.headers.authorization) return reply(res, 403, '{"detail":"нет"}');
    return reply(res, 200, snapshot);
  }
  return reply(res, 404, '{"detail":"нет"}');
});

const wss = new WebSocketServer({ server, path: '/ws', maxPayload: 64 * 1024 });
wss.on('connection', (ws) => {
  let token = null;
  ws.on('message', (data) => {
    let msg;
    try { msg = JSON.parse(data.toString()); } catch { return; }
    if (!token) {
      if (msg.type !== 'auth' || typeof msg.sessionToken !== 'string') { ws.close(4001); return; }
      token = msg.sessionToken;
      sockets.set(token, ws);
      ws.send(JSON.stringify({ type: 'welcome', self: { id: token, name: token, avatar: '' } }));
    } else if (msg.type === 'ping') {
      ws.send(JSON.stringify({ type: 'pong', ts: msg.ts }));
    }
  });
  ws.on('close', () => { if (token && sockets.get(token) === ws) sockets.delete(token); });
});

server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`baseline listening on http://127.0.0.1:${server.address().port}\n`);
});
process.on('SIGTERM', () => process.exit(0));
