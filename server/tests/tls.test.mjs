// The server speaking TLS itself (--tls-cert, --tls-key): https and wss on the one port with a certificate
// made for this run, plain HTTP refused in words, and bad certificate options refused at start.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, execFile } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import tls from 'node:tls';
import { tmpdir } from 'node:os';
import path from 'node:path';
import {
  startTestServer, api, registerUser, openSocket, assertOk, binaryMissingReason,
} from './lib/fixtures.mjs';
import { serverBinary } from '../../tests/support/server.mjs';

const skip = binaryMissingReason();

// A self-signed certificate for 127.0.0.1, and a second key that does not belong to it.
function makeCertificates(dir) {
  const cert = path.join(dir, 'cert.pem');
  const key = path.join(dir, 'key.pem');
  const otherKey = path.join(dir, 'other-key.pem');
  const encryptedKey = path.join(dir, 'encrypted-key.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
    '-keyout', key, '-out', cert, '-days', '2', '-subj', '/CN=127.0.0.1',
    '-addext', 'subjectAltName=IP:127.0.0.1,DNS:localhost'], { stdio: 'ignore' });
  execFileSync('openssl', ['genpkey', '-algorithm', 'EC', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-out', otherKey],
    { stdio: 'ignore' });
  execFileSync('openssl', ['pkey', '-in', key, '-out', encryptedKey, '-aes256', '-passout', 'pass:secret'],
    { stdio: 'ignore' });
  return { cert, key, otherKey, encryptedKey, ca: readFileSync(cert, 'utf8') };
}

// Sends raw bytes and reads until the server closes.
function rawExchange(port, text) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1', () => socket.write(text));
    let data = '';
    socket.on('data', (chunk) => { data += chunk.toString('latin1'); });
    socket.on('close', () => resolve(data));
    socket.on('error', reject);
    socket.setTimeout(10_000, () => socket.destroy(new Error('the server kept the connection open')));
  });
}

describe('the server serves TLS itself', { skip, timeout: 90_000 }, () => {
  let dir;
  let certs;
  let server;
  before(async () => {
    dir = mkdtempSync(path.join(tmpdir(), 'murmelo-tls-'));
    certs = makeCertificates(dir);
    server = await startTestServer({ extraArgs: ['--tls-cert', certs.cert, '--tls-key', certs.key], tlsCa: certs.ca });
  });
  after(async () => {
    await server?.stop();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  it('answers REST over https and realtime over wss with the test certificate', async () => {
    assert.match(server.url, /^https:\/\/127\.0\.0\.1:\d+$/);
    const user = await registerUser(server);
    const me = assertOk(await api(server, 'GET', '/api/auth/me', { token: user.token }));
    assert.equal(me.user.id, user.user.id);

    assert.match(server.wsUrl, /^wss:/);
    const socket = await openSocket(server, user.token);
    assert.equal(socket.welcome.type, 'welcome');
    await socket.sync();
    await socket.close();
  });

  it('negotiates TLS 1.2 or newer and shows the configured certificate', async () => {
    const { protocol, subject } = await new Promise((resolve, reject) => {
      const socket = tls.connect({ host: '127.0.0.1', port: server.port, ca: certs.ca }, () => {
        resolve({ protocol: socket.getProtocol(), subject: socket.getPeerCertificate().subject });
        socket.end();
      });
      socket.on('error', reject);
    });
    assert.ok(['TLSv1.2', 'TLSv1.3'].includes(protocol), protocol);
    assert.equal(subject.CN, '127.0.0.1');
  });

  it('refuses a client that offers only TLS 1.1, which a lenient server would serve', async () => {
    const oldClient = { ca: certs.ca, minVersion: 'TLSv1', maxVersion: 'TLSv1.1', ciphers: 'DEFAULT@SECLEVEL=0' };
    const attempt = (port, options) => new Promise((resolve) => {
      const socket = tls.connect({ host: '127.0.0.1', port, ...options }, () => {
        socket.end();
        resolve('connected');
      });
      socket.on('error', (err) => resolve(err.code || err.message));
    });
    // The control: this client can speak TLS 1.1 at all, to a server that still allows it.
    const lenient = tls.createServer({
      cert: certs.ca, key: readFileSync(certs.key), minVersion: 'TLSv1', ciphers: 'DEFAULT@SECLEVEL=0',
    }, (socket) => socket.end());
    await new Promise((resolve) => lenient.listen(0, '127.0.0.1', resolve));
    try {
      assert.equal(await attempt(lenient.address().port, oldClient), 'connected');
    } finally {
      lenient.close();
    }
    assert.notEqual(await attempt(server.port, oldClient), 'connected', 'a TLS 1.1 client was served');
  });

  it('answers plain HTTP on the TLS port with a readable 400 and closes, and goes on serving https', async () => {
    const reply = await rawExchange(server.port, `GET /api/auth/me HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Server-Key: ${server.key}\r\n\r\n`);
    assert.match(reply, /^HTTP\/1\.1 400 /);
    assert.match(reply, /HTTPS only/);
    assert.ok(!reply.includes(server.key));
    const user = await registerUser(server);
    assertOk(await api(server, 'GET', '/api/auth/me', { token: user.token }));
  });
});

describe('connection limits on the TLS port', { skip, timeout: 60_000 }, () => {
  let dir;
  let server;
  before(async () => {
    dir = mkdtempSync(path.join(tmpdir(), 'murmelo-tls-'));
    const certs = makeCertificates(dir);
    server = await startTestServer({
      extraArgs: ['--tls-cert', certs.cert, '--tls-key', certs.key, '--max-connections-per-address', '2'],
      tlsCa: certs.ca,
    });
    server.certs = certs;
  });
  after(async () => {
    await server?.stop();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  it('closes a connection over the per-address cap before its handshake, and frees the place when one closes', async () => {
    const connect = () => new Promise((resolve) => {
      const socket = tls.connect({ host: '127.0.0.1', port: server.port, ca: server.certs.ca });
      socket.once('secureConnect', () => resolve({ socket, ok: true }));
      socket.once('error', (err) => resolve({ socket, ok: false, err }));
    });
    const held = [await connect(), await connect()];
    assert.deepEqual(held.map((c) => c.ok), [true, true]);
    const over = await connect();
    assert.equal(over.ok, false, 'a third TLS connection from one address was served');
    held.pop().socket.destroy();
    let again;
    do {
      again = await connect();
      if (!again.ok) await new Promise((resolve) => setTimeout(resolve, 50));
    } while (!again.ok);
    again.socket.destroy();
    for (const c of held) c.socket.destroy();
  });
});

describe('bad TLS options refuse to start', { skip, timeout: 60_000 }, () => {
  let dir;
  let certs;
  before(() => {
    dir = mkdtempSync(path.join(tmpdir(), 'murmelo-tls-'));
    certs = makeCertificates(dir);
    writeFileSync(path.join(dir, 'not-pem.txt'), 'hello\n');
  });
  after(() => { if (dir) rmSync(dir, { recursive: true, force: true }); });

  const run = (args) => new Promise((resolve) => {
    const dataDir = mkdtempSync(path.join(dir, 'data-'));
    execFile(serverBinary(), ['serve', '--listen', '127.0.0.1:0', '--data-dir', dataDir, ...args], { timeout: 15_000 },
      (err, stdout, stderr) => resolve({ code: err ? err.code : 0, stdout, stderr }));
  });

  it('names the option at fault and never starts listening', async () => {
    const missing = path.join(dir, 'absent.pem');
    const cases = [
      { args: ['--tls-cert', missing, '--tls-key', 'KEY'], code: 1, says: /--tls-cert: cannot read .*absent\.pem: No such file/ },
      { args: ['--tls-cert', 'CERT', '--tls-key', missing], code: 1, says: /--tls-key: cannot read .*absent\.pem/ },
      { args: ['--tls-cert', 'NOTPEM', '--tls-key', 'KEY'], code: 1, says: /--tls-cert: .*not-pem\.txt holds no usable PEM certificate/ },
      { args: ['--tls-cert', 'CERT', '--tls-key', 'NOTPEM'], code: 1, says: /--tls-key: .*not-pem\.txt holds no usable unencrypted PEM private key/ },
      { args: ['--tls-cert', 'CERT', '--tls-key', 'ENCRYPTED'], code: 1, says: /--tls-key: .*encrypted-key\.pem holds no usable unencrypted/ },
      { args: ['--tls-cert', 'CERT', '--tls-key', 'OTHER'], code: 1, says: /--tls-key: .*other-key\.pem is not the key of the certificate in .*cert\.pem/ },
      { args: ['--tls-cert', 'CERT'], code: 2, says: /--tls-cert and --tls-key go together/ },
    ];
    const files = { CERT: certs.cert, KEY: certs.key, OTHER: certs.otherKey, ENCRYPTED: certs.encryptedKey, NOTPEM: path.join(dir, 'not-pem.txt') };
    for (const { args, code, says } of cases) {
      const result = await run(args.map((a) => files[a] ?? a));
      const label = args.join(' ');
      assert.equal(result.code, code, `${label}: ${result.stderr}`);
      assert.match(result.stderr, says, label);
      assert.doesNotMatch(result.stdout, /listening/, label);
    }
  });
});
