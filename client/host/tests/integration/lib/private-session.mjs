// A throw-away desktop session for integration tests: its own runtime folder,
// a private session bus and a PulseAudio server with one null sink. Nothing
// here touches the user's real session; everything goes on stop().

import { spawn } from 'node:child_process';
import { mkdtemp, mkdir, rm, writeFile, access } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';

export const binDir = process.env.MURMELO_HOST_TEST_BIN
  ?? path.join(process.env.MURMELO_BUILD_DIR ?? path.resolve(import.meta.dirname, '../../../../../build'), 'client/host/test-bin');
export const driverPath = path.join(binDir, 'murmelo-host-command-driver');
export const capturePath = path.join(binDir, 'murmelo-notification-capture');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function waitFor(check, what, timeoutMs = 10000) {
  const until = Date.now() + timeoutMs;
  while (Date.now() < until) {
    if (await check()) return;
    await sleep(25);
  }
  throw new Error(`timed out waiting for ${what}`);
}

const exists = (file) => access(file).then(() => true, () => false);

export class PrivateSession {
  constructor(root) {
    this.root = root;
    this.children = [];
    this.env = {
      PATH: process.env.PATH,
      HOME: path.join(root, 'home'),
      XDG_RUNTIME_DIR: path.join(root, 'run'),
      XDG_CONFIG_HOME: path.join(root, 'config'),
      LANG: 'C.UTF-8',
      // Nothing of the user's own session may leak in.
      DBUS_SESSION_BUS_ADDRESS: `unix:path=${path.join(root, 'no-bus')}`,
      PULSE_SERVER: `unix:${path.join(root, 'no-pulse')}`,
      PULSE_CLIENTCONFIG: path.join(root, 'client.conf'),
    };
  }

  static async create() {
    const session = new PrivateSession(await mkdtemp(path.join(tmpdir(), 'murmelo-host-it-')));
    for (const dir of ['home', 'run', 'config']) await mkdir(path.join(session.root, dir), { mode: 0o700 });
    await writeFile(session.env.PULSE_CLIENTCONFIG, 'autospawn = no\n');
    return session;
  }

  spawnChild(command, args, extraEnv = {}) {
    const child = spawn(command, args, { env: { ...this.env, ...extraEnv }, stdio: ['ignore', 'pipe', 'pipe'] });
    child.stdoutText = '';
    child.stderrText = '';
    child.stdout.on('data', (chunk) => { child.stdoutText += chunk; });
    child.stderr.on('data', (chunk) => { child.stderrText += chunk; });
    child.exited = new Promise((resolve) => child.on('close', (code, signal) => resolve({ code, signal })));
    this.children.push(child);
    return child;
  }

  async startBus() {
    const socket = path.join(this.root, 'bus');
    const config = path.join(this.root, 'bus.conf');
    // No service folders: nothing gets activated on this bus by accident.
    await writeFile(config, `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=${socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`);
    this.spawnChild('dbus-daemon', ['--nofork', `--config-file=${config}`]);
    await waitFor(() => exists(socket), 'the session bus');
    this.env.DBUS_SESSION_BUS_ADDRESS = `unix:path=${socket}`;
  }

  async startPulse() {
    const socket = path.join(this.env.XDG_RUNTIME_DIR, 'pulse', 'native');
    this.pulse = this.spawnChild('pulseaudio', [
      '-n', '--daemonize=no', '--exit-idle-time=-1', '--log-target=stderr',
      '--load=module-null-sink sink_name=nullsink rate=44100',
      `--load=module-native-protocol-unix socket=${socket}`,
    ]);
    await waitFor(() => exists(socket), 'the sound server');
    this.env.PULSE_SERVER = `unix:${socket}`;
  }

  // Records the null sink while `play` runs; gives the samples (mono, 44100 Hz).
  async record(play, tailMs = 400) {
    const parec = this.spawnChild('parec', [
      '-d', 'nullsink.monitor', '--raw', '--format=s16le', '--rate=44100', '--channels=1', '--latency-msec=20',
    ]);
    parec.stdout.removeAllListeners('data');
    const chunks = [];
    parec.stdout.on('data', (chunk) => chunks.push(chunk));
    await waitFor(() => chunks.length > 0, 'the recorder');
    await play();
    await sleep(tailMs); // the sound plays out in real time
    parec.kill('SIGTERM');
    await parec.exited;
    const bytes = Buffer.concat(chunks);
    const whole = Math.floor(bytes.length / 2) * 2;
    return new Int16Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + whole));
  }

  // Runs the command driver to its end; gives its output lines.
  async runDriver(args, extraEnv = {}) {
    const child = this.spawnChild(driverPath, args, extraEnv);
    const { code } = await child.exited;
    if (code !== 0) throw new Error(`driver exited with ${code}: ${child.stderrText}`);
    return child.stdoutText.split('\n').filter(Boolean);
  }

  async stop() {
    for (const child of this.children.reverse()) {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        const ended = await Promise.race([child.exited.then(() => true), sleep(3000).then(() => false)]);
        if (!ended) child.kill('SIGKILL');
      }
    }
    await rm(this.root, { recursive: true, force: true });
  }
}

export async function waitForLine(child, predicate, what, timeoutMs = 10000) {
  await waitFor(() => child.stdoutText.split('\n').some(predicate), what, timeoutMs);
  return child.stdoutText.split('\n').find(predicate);
}
