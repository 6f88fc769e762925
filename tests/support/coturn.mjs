// Debian's coturn on loopback with a shared secret, for tests that must prove the TURN relay path.
// It listens on a free port and relays between loopback peers; `stop()` ends it and removes its files.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';

export const TURNSERVER = process.env.MURMELO_TURNSERVER || '/usr/bin/turnserver';

export function coturnMissing() {
  try {
    execFileSync(TURNSERVER, ['--help'], { stdio: 'ignore', timeout: 5000 });
    return false;
  } catch (error) {
    // turnserver prints its usage with a non-zero status; only a missing binary counts.
    return error.code === 'ENOENT' ? `${TURNSERVER} is not installed (apt-get install coturn)` : false;
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

function waitForPort(port, child, timeoutMs = 10000) {
  const started = Date.now();
  return new Promise((resolve, reject) => {
    const attempt = () => {
      if (child.exitCode !== null) { reject(new Error(`turnserver exited with ${child.exitCode}`)); return; }
      const socket = net.connect(port, '127.0.0.1');
      socket.once('connect', () => { socket.destroy(); resolve(); });
      socket.once('error', () => {
        socket.destroy();
        if (Date.now() - started > timeoutMs) reject(new Error('turnserver did not start listening'));
        else setTimeout(attempt, 100);
      });
    };
    attempt();
  });
}

/**
 * Starts coturn. Returns { port, secret, secretFile, urls, serverArgs, stop() }: `serverArgs` are the
 * murmelo-server options that hand out credentials for it.
 */
export async function startCoturn() {
  const dir = mkdtempSync(path.join(tmpdir(), 'murmelo-coturn-'));
  const secret = randomBytes(24).toString('hex');
  const secretFile = path.join(dir, 'turn.secret');
  writeFileSync(secretFile, `${secret}\n`, { mode: 0o600 });
  const port = await freePort();
  const child = spawn(TURNSERVER, [
    '-n', '--listening-ip=127.0.0.1', '--relay-ip=127.0.0.1', `--listening-port=${port}`,
    '--min-port=50000', '--max-port=50100', '--use-auth-secret', `--static-auth-secret=${secret}`,
    '--realm=murmelo.test', '--no-tls', '--no-dtls', '--no-cli', '--allow-loopback-peers',
    `--pidfile=${path.join(dir, 'turn.pid')}`, '--log-file=stdout', '--simple-log',
  ], { stdio: ['ignore', 'pipe', 'pipe'] });
  const log = [];
  const remember = (chunk) => { log.push(chunk.toString()); if (log.length > 200) log.shift(); };
  child.stdout.on('data', remember);
  child.stderr.on('data', remember);
  const stop = () => new Promise((resolve) => {
    const done = () => { rmSync(dir, { recursive: true, force: true }); resolve(); };
    if (child.exitCode !== null || child.signalCode !== null) { done(); return; }
    child.once('exit', done);
    child.kill('SIGTERM');
    setTimeout(() => child.kill('SIGKILL'), 3000).unref();
  });
  try {
    await waitForPort(port, child);
  } catch (error) {
    await stop();
    throw new Error(`${error.message}\n${log.join('').slice(-2000)}`);
  }
  const urls = [`turn:127.0.0.1:${port}?transport=udp`, `turn:127.0.0.1:${port}?transport=tcp`];
  return {
    port, secret, secretFile, urls, log,
    serverArgs: [...urls.flatMap((url) => ['--turn-url', url]), '--turn-secret-file', secretFile],
    stop,
  };
}
