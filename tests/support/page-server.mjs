// A small static server for the client page on a free loopback port. `/config.js` is generated from
// the test's own configuration so each test can point the page where it wants.
import http from 'node:http';
import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const FRONTEND_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../client/frontend');

const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.jpeg': 'image/jpeg',
  '.svg': 'image/svg+xml',
  '.ico': 'image/x-icon',
  '.wasm': 'application/wasm',
  '.wav': 'audio/wav',
  '.woff2': 'font/woff2',
  '.txt': 'text/plain; charset=utf-8',
};

const DEFAULT_CONFIG = Object.freeze({ serverUrl: 'http://127.0.0.1:9', serverKey: '', defaultRoom: 'main' });

export function configScript(config) {
  return `window.MURMELO_CONFIG = ${JSON.stringify({ ...DEFAULT_CONFIG, ...config })};\n`;
}

/** Maps a request path to a file inside `root`, or null when it would leave it. */
export function resolveInside(root, requestPath) {
  let decoded;
  try {
    decoded = decodeURIComponent(requestPath);
  } catch {
    return null;
  }
  if (decoded.includes('\0')) return null;
  const relative = decoded.replace(/^\/+/, '') || 'index.html';
  const full = path.resolve(root, relative);
  if (full !== root && !full.startsWith(root + path.sep)) return null;
  return full;
}

/**
 * Starts serving `root` (the client page by default). `config` replaces `/config.js`; `config: null`
 * serves the file as it is on disk. Returns `{url, port, setConfig(config), close()}`; `setConfig`
 * changes what later page loads get (for a configuration that points at this server itself).
 */
export async function startPageServer({ config: initialConfig = {}, root = FRONTEND_ROOT } = {}) {
  let config = initialConfig;
  const realRoot = await fs.realpath(root);
  const server = http.createServer(async (req, res) => {
    const send = (status, body, type = 'text/plain; charset=utf-8') => {
      res.writeHead(status, { 'Content-Type': type, 'Cache-Control': 'no-store' });
      res.end(body);
    };
    if (req.method !== 'GET' && req.method !== 'HEAD') return send(405, 'method not allowed');
    const pathname = new URL(req.url, 'http://page.local').pathname;
    if (pathname === '/config.js' && config !== null) {
      return send(200, configScript(config), CONTENT_TYPES['.js']);
    }
    const file = resolveInside(realRoot, pathname);
    if (!file) return send(403, 'forbidden');
    try {
      const real = await fs.realpath(file);
      if (real !== realRoot && !real.startsWith(realRoot + path.sep)) return send(403, 'forbidden');
      const stat = await fs.stat(real);
      if (!stat.isFile()) return send(404, 'not found');
      const body = await fs.readFile(real);
      const type = CONTENT_TYPES[path.extname(real).toLowerCase()] || 'application/octet-stream';
      return send(200, req.method === 'HEAD' ? '' : body, type);
    } catch {
      return send(404, 'not found');
    }
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  const { port } = server.address();
  const sockets = new Set();
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  return {
    port,
    url: `http://127.0.0.1:${port}`,
    setConfig: (next) => { config = next; },
    /** The configuration pages get now, for pages that are not loaded from this server (the host's). */
    currentConfig: () => ({ ...DEFAULT_CONFIG, ...config }),
    close: () => new Promise((resolve) => {
      for (const socket of sockets) socket.destroy();
      server.close(() => resolve());
    }),
  };
}
