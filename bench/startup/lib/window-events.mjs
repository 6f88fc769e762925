// Follows the X server's top-level window events (created, resized, mapped,
// unmapped, destroyed) as they happen, so the benchmark learns when a window
// appeared to the millisecond instead of at its next poll.
import { spawn } from 'node:child_process';

const EVENT = /^(CreateNotify|ConfigureNotify|MapNotify|UnmapNotify|DestroyNotify) event/;

export class WindowEvents {
  constructor(env) {
    this.windows = new Map(); // id -> { width, height, mapped }
    this.waiters = new Set();
    // Line-buffered, or the events would arrive in blocks when the buffer fills.
    this.child = spawn('stdbuf', ['-oL', 'xev', '-root', '-event', 'substructure'], { env, stdio: ['ignore', 'pipe', 'ignore'] });
    let pending = '';
    let block = [];
    this.child.stdout.on('data', (chunk) => {
      const at = Date.now();
      pending += chunk;
      const lines = pending.split('\n');
      pending = lines.pop();
      for (const line of lines) {
        if (line.trim() === '') {
          if (block.length) this.#apply(block.join(' '), at);
          block = [];
        } else {
          block.push(line.trim());
        }
      }
    });
  }

  // Resolves once the child is listening (xev selects its events before it prints anything).
  async ready() {
    await new Promise((resolve) => setTimeout(resolve, 300));
  }

  #apply(text, at) {
    const kind = text.match(EVENT)?.[1];
    if (!kind) return;
    const id = text.match(/\bwindow (0x[0-9a-f]+)(?![\s\S]*\bwindow 0x)/)?.[1];
    if (!id) return;
    const window = this.windows.get(id) ?? { width: 0, height: 0, mapped: false };
    const size = text.match(/width (\d+), height (\d+)/);
    if (size) Object.assign(window, { width: Number(size[1]), height: Number(size[2]) });
    if (kind === 'MapNotify') window.mapped = true;
    if (kind === 'UnmapNotify' || kind === 'DestroyNotify') window.mapped = false;
    if (kind === 'DestroyNotify') this.windows.delete(id);
    else this.windows.set(id, window);
    for (const waiter of this.waiters) waiter(at);
  }

  mapped(width, height) {
    return [...this.windows.values()].some((w) => w.mapped && w.width === width && w.height === height);
  }

  // Resolves with the time (epoch ms) of the first event after which `test()` holds.
  until(test, timeoutMs) {
    return new Promise((resolve, reject) => {
      if (test()) return resolve(Date.now());
      const timer = setTimeout(() => {
        this.waiters.delete(check);
        reject(new Error('window state not reached in time'));
      }, timeoutMs);
      const check = (at) => {
        if (!test()) return;
        clearTimeout(timer);
        this.waiters.delete(check);
        resolve(at);
      };
      this.waiters.add(check);
    });
  }

  stop() {
    this.child.kill();
  }
}
