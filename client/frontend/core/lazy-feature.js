// A feature whose code the first screen does not need: its module is fetched from the moment the
// feature is created, beside the page's own start (or, `onDemand`, at its first use), and what the
// page hands it in the meantime is held for it. The wiring gives the page stable functions at once:
//   - `answer`: synchronous questions and commands; before the load they answer the idle value;
//   - `draw`: redraws from the state; one skipped before the load is drawn once after it;
//   - `wait`: work and events (frames, connection changes); before the load they wait for it and
//     then run in the order they came.
// A failed load is logged once; what waits then gets the feature's `unavailable` answer, and no
// promise handed out ever rejects because of the load.

/**
 * @param {string} name the feature's name in the log
 * @param {() => Promise<object>} load imports the feature's module and starts it; resolves to the feature
 * @param {{ log?: (...args: unknown[]) => void, onDemand?: boolean }} [options] `onDemand`: load at the
 *   first `draw` or `wait` instead of at once
 */
export function createLazyFeature(name, load, { log = (...args) => console.warn(...args), onDemand = false } = {}) {
  if (typeof load !== 'function') throw new TypeError(`Murmelo lazy feature "${name}" needs a load function`);
  let feature = null;
  let failed = false;
  // Calls held for the load and not yet run: while any is left, later calls queue behind them.
  let held = 0;

  const startLoad = () => new Promise((resolve) => resolve(load())).then((loaded) => {
    if (loaded === null || typeof loaded !== 'object') throw new TypeError(`the load gave ${loaded === null ? 'null' : typeof loaded}`);
    return loaded;
  }).then((loaded) => {
    feature = loaded;
    return loaded;
  }, (error) => {
    failed = true;
    log(`Murmelo ${name} failed to load:`, error);
    return null;
  });

  let ready = onDemand ? null : startLoad();
  const loading = () => {
    ready ??= startLoad();
    return ready;
  };

  const direct = () => feature !== null && held === 0;

  function later(run, unavailable) {
    held += 1;
    return loading().then(() => {
      held -= 1;
      return failed ? unavailable() : run();
    });
  }

  /** `pick(feature)` is the function to call; before the load the result is `idle`. */
  function answer(pick, idle) {
    return (...args) => (feature === null ? idle : pick(feature)(...args));
  }

  function draw(pick) {
    let pending = false;
    return (...args) => {
      if (direct()) return pick(feature)(...args);
      if (pending || failed) return undefined;
      pending = true;
      void later(() => {
        pending = false;
        return pick(feature)(...args);
      }, () => undefined).catch((error) => log(`Murmelo ${name} draw failed:`, error));
      return undefined;
    };
  }

  /** Runs at once when loaded; otherwise returns a promise of the call after the load, or of `unavailable(...args)`. */
  function wait(pick, unavailable = () => undefined) {
    return (...args) => {
      if (direct()) return pick(feature)(...args);
      if (failed) return new Promise((resolve) => resolve(unavailable(...args)));
      return later(() => pick(feature)(...args), () => unavailable(...args));
    };
  }

  return Object.freeze({
    /** The feature once loaded, or null when it failed; never rejects. Starts an `onDemand` load. */
    get ready() { return loading(); },
    isLoaded: () => feature !== null,
    hasFailed: () => failed,
    answer,
    draw,
    wait,
  });
}
