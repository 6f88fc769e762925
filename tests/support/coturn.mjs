// Debian's coturn on loopback with a shared secret, started through the project's own helper
// (scripts/lib/coturn.sh), for tests that must prove the TURN relay path. `stop()` ends it and removes
// its files, also when the test failed.
import { execFile, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const HELPER = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../scripts/lib/coturn.sh');

/** A reason to skip, or false when coturn can be started. */
export function coturnMissing() {
  try {
    execFileSync('sh', ['-c', 'command -v turnserver'], { stdio: 'ignore', timeout: 5000 });
    return false;
  } catch {
    return 'turnserver is not installed (apt-get install coturn)';
  }
}

function helper(args) {
  return new Promise((resolve, reject) => {
    execFile(HELPER, args, { timeout: 20000 }, (error, stdout, stderr) => {
      if (error) reject(new Error(`coturn.sh ${args[0]} failed: ${error.message}\n${stderr}`));
      else resolve(stdout);
    });
  });
}

/** Starts coturn. Returns { serverArgs, stop() }: `serverArgs` are the murmelo-server options for it. */
export async function startCoturn() {
  const dir = mkdtempSync(path.join(tmpdir(), 'murmelo-coturn-'));
  const stop = async () => {
    await helper(['stop', dir]).catch(() => {});
    rmSync(dir, { recursive: true, force: true });
  };
  try {
    const serverArgs = (await helper(['start', dir])).split('\n').filter(Boolean);
    return { serverArgs, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}
