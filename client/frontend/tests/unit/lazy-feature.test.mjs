// A feature loaded beside the page's start: what the page hands it before the load is held and runs
// after it in order, questions answer the idle value meanwhile, and a failed load is logged once and
// reported to each later use without a rejected promise.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createLazyFeature } from '../../core/lazy-feature.js';

function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => { resolve = res; reject = rej; });
  return { promise, resolve, reject };
}

// A feature that records what reaches it.
function recordingFeature(seen) {
  return {
    handle: (frame) => { seen.push(`frame ${frame}`); return `handled ${frame}`; },
    canKick: (id) => id === 7,
    draw: () => seen.push('draw'),
  };
}

test('frames before the load are handled after it in the order they came, and later ones queue behind them', async () => {
  const seen = [];
  const load = deferred();
  const lazy = createLazyFeature('test', () => load.promise);
  const handle = lazy.wait((feature) => feature.handle);
  // Comes the moment the load settles, while frames 1 to 3 are still held: it must not overtake them.
  const late = lazy.ready.then(() => handle(4));
  const results = [handle(1), handle(2), handle(3)];
  assert.deepEqual(seen, [], 'nothing runs before the load');
  load.resolve(recordingFeature(seen));
  assert.deepEqual(await Promise.all([...results, late]), ['handled 1', 'handled 2', 'handled 3', 'handled 4']);
  assert.deepEqual(seen, ['frame 1', 'frame 2', 'frame 3', 'frame 4']);
  assert.equal(handle(5), 'handled 5', 'once loaded and drained, a call runs at once');
  assert.equal(lazy.isLoaded(), true);
});

test('a question before the load answers the idle value; a redraw skipped before it is drawn once after it', async () => {
  const seen = [];
  const load = deferred();
  const lazy = createLazyFeature('test', () => load.promise);
  const canKick = lazy.answer((feature) => feature.canKick, false);
  const draw = lazy.draw((feature) => feature.draw);
  assert.equal(canKick(7), false);
  assert.equal(draw(), undefined);
  draw();
  draw();
  load.resolve(recordingFeature(seen));
  await lazy.ready;
  await Promise.resolve();
  assert.deepEqual(seen, ['draw'], 'three skipped redraws make one');
  assert.equal(canKick(7), true);
  assert.equal(canKick(8), false);
  draw();
  assert.deepEqual(seen, ['draw', 'draw']);
});

test('a failed load is logged once and each later use gets the unavailable answer, never a rejection', async () => {
  const logged = [];
  const rejections = [];
  const onRejection = (reason) => rejections.push(reason);
  process.on('unhandledRejection', onRejection);
  try {
    const cases = [
      ['a rejected import', () => Promise.reject(new Error('404 call-wiring.js'))],
      ['a throwing start', () => { throw new Error('start failed'); }],
      ['a load that gives nothing', () => Promise.resolve(undefined)],
    ];
    for (const [name, load] of cases) {
      logged.length = 0;
      const lazy = createLazyFeature('voice', load, { log: (...args) => logged.push(args) });
      const unavailable = [];
      const join = lazy.wait((feature) => feature.join, (id) => { unavailable.push(id); return false; });
      const before = join(3);
      const ready = await lazy.ready;
      assert.equal(ready, null, name);
      assert.equal(await before, false, name);
      assert.equal(await join(4), false, name);
      assert.deepEqual(unavailable, [3, 4], name);
      assert.equal(lazy.answer((feature) => feature.canKick, false)(7), false, name);
      assert.equal(lazy.draw((feature) => feature.draw)(), undefined, name);
      assert.equal(lazy.hasFailed(), true, name);
      assert.equal(logged.length, 1, `${name}: logged once`);
      assert.match(logged[0][0], /^Murmelo voice failed to load/, name);
    }
    await new Promise((resolve) => setImmediate(resolve));
    assert.deepEqual(rejections, []);
  } finally {
    process.off('unhandledRejection', onRejection);
  }
});

test('an on-demand feature is fetched at its first use, once, and a question before it fetches nothing', async () => {
  const seen = [];
  let loads = 0;
  const lazy = createLazyFeature('test', async () => { loads += 1; return recordingFeature(seen); }, { onDemand: true });
  const canKick = lazy.answer((feature) => feature.canKick, false);
  assert.equal(canKick(7), false);
  await Promise.resolve();
  assert.equal(loads, 0, 'created and asked, not yet used');
  const handle = lazy.wait((feature) => feature.handle);
  assert.deepEqual(await Promise.all([handle(1), handle(2)]), ['handled 1', 'handled 2']);
  assert.equal(handle(3), 'handled 3');
  assert.equal(loads, 1);
  assert.deepEqual(seen, ['frame 1', 'frame 2', 'frame 3']);
});
