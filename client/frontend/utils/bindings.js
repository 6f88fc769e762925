// The check every module's init makes of the bindings it is handed: a forgotten or mistyped binding
// fails at start, by name, instead of doing nothing later.

/**
 * Throws a TypeError naming every binding of `needs` ({ name: 'function' | 'object' | ... }) that
 * `bindings` lacks or holds with another kind; null never counts as an object.
 */
export function requireBindings(moduleName, bindings, needs) {
  const missing = Object.keys(needs).filter((name) => typeof bindings?.[name] !== needs[name] || bindings[name] === null);
  if (missing.length) throw new TypeError(`Murmelo ${moduleName} needs ${missing.join(', ')}`);
}
