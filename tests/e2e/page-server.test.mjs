// The page server the browser tests rely on: right content types, per-test configuration, and no
// way out of the page folder.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { startPageServer } from '../support/page-server.mjs';
import { onlyInChromium } from '../support/engine.mjs';

// No engine takes part: the Chromium run covers it once.
const skip = onlyInChromium('a test of the loopback page server alone');

let server;
before(async () => { if (skip) return; server = await startPageServer({ config: { serverUrl: 'http://127.0.0.1:1', serverKey: 'k' } }); });
after(async () => { await server?.close(); });

// Sends the path exactly as written (fetch would normalise dot segments away).
function rawGet(path) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port: server.port, path, method: 'GET' }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, type: res.headers['content-type'], body: Buffer.concat(chunks).toString('utf8') }));
    });
    req.on('error', reject);
    req.end();
  });
}

test('serves the page files with their content types', { skip }, async () => {
  const cases = [
    ['/', 200, 'text/html; charset=utf-8'],
    ['/index.html', 200, 'text/html; charset=utf-8'],
    ['/app.js', 200, 'text/javascript; charset=utf-8'],
    ['/style.css', 200, 'text/css; charset=utf-8'],
    ['/assets/app-icon.png', 200, 'image/png'],
    ['/no-such-file.js', 404, undefined],
    ['/assets', 404, undefined],
  ];
  for (const [path, status, type] of cases) {
    const res = await rawGet(path);
    assert.equal(res.status, status, path);
    if (type) assert.equal(res.type, type, path);
  }
});

test('the configuration is the test\'s own and can be changed between loads', { skip }, async () => {
  let res = await rawGet('/config.js');
  assert.equal(res.body.trim(), 'window.MURMELO_CONFIG = {"serverUrl":"http://127.0.0.1:1","serverKey":"k","defaultRoom":"main"};');
  server.setConfig({ serverUrl: server.url, serverKey: '', defaultRoom: 'lobby' });
  res = await rawGet('/config.js');
  assert.match(res.body, new RegExp(`"serverUrl":"${server.url}".*"defaultRoom":"lobby"`));
});

test('paths that climb out of the page folder are refused', { skip }, async () => {
  for (const path of ['/../package.json', '/%2e%2e/package.json', '/..%2fpackage.json', '/assets/..%2f..%2fpackage.json', '/%00index.html', '/%E0%A4%A']) {
    const res = await rawGet(path);
    assert.ok(res.status === 403 || res.status === 404, `${path} gave ${res.status}`);
    assert.doesNotMatch(res.body, /"name": "murmelo"/, path);
  }
});
