// Small pieces both server benchmarks use: bounded parallel setup, reply checks, the baseline process
// and the printed tables.
import { spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export function log(line) { process.stderr.write(`${line}\n`); }

/** Runs fn over items with at most `limit` calls in flight; results keep the items' order. */
export async function inParallel(items, limit, fn) {
  const results = new Array(items.length);
  let next = 0;
  await Promise.all(Array.from({ length: Math.min(limit, items.length) }, async () => {
    while (next < items.length) {
      const i = next++;
      results[i] = await fn(items[i], i);
    }
  }));
  return results;
}

export function ok(res, what) {
  if (res.status < 200 || res.status >= 300) throw new Error(`${what}: HTTP ${res.status} ${res.text}`);
  return res.body;
}

/** Starts the Node `ws` baseline server; resolves with its address and a stop function. */
export async function spawnBaseline() {
  const proc = spawn(process.execPath, [path.join(here, '..', 'baseline-server.mjs')], { stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((resolve, reject) => {
    let buffered = '';
    proc.stdout.on('data', (c) => {
      buffered += c;
      const m = /baseline listening on (\S+)/.exec(buffered);
      if (m) resolve(m[1]);
    });
    proc.once('exit', (code) => reject(new Error(`baseline exited ${code}`)));
  });
  return { url, pid: proc.pid, stop: () => new Promise((resolve) => { proc.once('exit', resolve); proc.kill('SIGTERM'); }) };
}

export function printTable(title, rows) {
  console.log(`\n${title}`);
  const widths = rows[0].map((_, i) => Math.max(...rows.map((r) => String(r[i]).length)));
  for (const row of rows) console.log(row.map((cell, i) => String(cell).padEnd(widths[i])).join('  '));
}
