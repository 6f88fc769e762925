// wrk, the HTTP load tool behind the request-rate figures: found or installed, then run on one address.
import { execFile, execFileSync } from 'node:child_process';
import { log } from './harness.mjs';

/** Makes sure an outside tool is there: installs it with apt when running as root, otherwise says how. */
export function ensureTool(name, aptPackage = name) {
  const has = () => { try { execFileSync('sh', ['-c', `command -v ${name}`], { stdio: 'ignore' }); return true; } catch { return false; } };
  if (has()) return true;
  if (process.getuid?.() === 0) {
    log(`${name} is missing; installing ${aptPackage} with apt...`);
    try {
      execFileSync('apt-get', ['install', '-y', '-qq', aptPackage], { stdio: ['ignore', 2, 2], env: { ...process.env, DEBIAN_FRONTEND: 'noninteractive' } });
    } catch { /* reported below */ }
    if (has()) return true;
  }
  log(`${name} is missing (apt-get install ${aptPackage}); its part of the benchmark is skipped`);
  return false;
}

/** 16 connections for `seconds` on one address; resolves with requests per second and p50/p99 in ms. */
export function runWrk({ url, headers }, seconds) {
  const args = ['-t1', '-c16', `-d${seconds}s`, '--latency'];
  for (const [k, v] of Object.entries(headers)) args.push('-H', `${k}: ${v}`);
  args.push(url);
  return new Promise((resolve, reject) => {
    execFile('wrk', args, { timeout: (seconds + 30) * 1000 }, (err, stdout) => {
      if (err) return reject(err);
      const rps = Number(/Requests\/sec:\s+([\d.]+)/.exec(stdout)?.[1]);
      const p99 = /\s99%\s+([\d.]+)(us|ms|s)\b/.exec(stdout);
      const p50 = /\s50%\s+([\d.]+)(us|ms|s)\b/.exec(stdout);
      const toMs = (m) => (m ? Number(m[1]) * { us: 0.001, ms: 1, s: 1000 }[m[2]] : NaN);
      const non2xx = Number(/Non-2xx or 3xx responses:\s+(\d+)/.exec(stdout)?.[1] ?? 0);
      return resolve({ rps, p50: toMs(p50), p99: toMs(p99), non2xx });
    });
  });
}
