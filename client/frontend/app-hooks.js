// Late-bound operations that the session and connection code calls in other feature modules
// (sounds, profile card, voice, chat, layout, ...). The main module fills `hooks` as those modules
// start; an operation that is not registered does nothing, so the core runs on its own.

export const hooks = {};

/** Calls the registered operation `name` with the arguments; returns its result, or undefined. */
export function callHook(name, ...args) {
  const fn = hooks[name];
  return typeof fn === 'function' ? fn(...args) : undefined;
}

/** Registers operations by name (a non-function value unregisters the name). */
export function registerHooks(operations) {
  for (const [name, fn] of Object.entries(operations || {})) {
    if (typeof fn === 'function') hooks[name] = fn;
    else delete hooks[name];
  }
}
