// One request per target at a time: a second click on the same row while its request runs does
// nothing, and a failure is shown with the server's words or the operation's fallback text.

/** Returns run(key, work, fallback): work() once per key at a time; failures go to toast. */
export function createOncePerKey(toast) {
  const busy = new Set();
  return async function run(key, work, fallback) {
    if (busy.has(key)) return;
    busy.add(key);
    try {
      await work();
    } catch (error) {
      toast(error?.message || fallback);
    } finally {
      busy.delete(key);
    }
  };
}
