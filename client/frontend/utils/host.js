// The page's way to the desktop host. The host injects `window.murmeloHost`; in a plain browser it is
// absent and every caller falls back to its own behaviour.

function bridge() {
  const host = globalThis.murmeloHost;
  return host && typeof host.invoke === 'function' ? host : null;
}

export function hasHostBridge() {
  return bridge() !== null;
}

/** Error thrown when there is no host to ask. */
export class HostUnavailableError extends Error {
  constructor(command) {
    super(`Нет связи с приложением: ${command}`);
    this.name = 'HostUnavailableError';
    this.hostUnavailable = true;
  }
}

/**
 * Runs one host command. Resolves with its JSON result; rejects with an Error whose message is the
 * host's error text, or with HostUnavailableError when the page runs without a host.
 */
export async function invokeHost(command, args = {}) {
  const host = bridge();
  if (!host) throw new HostUnavailableError(command);
  try {
    return await host.invoke(String(command), args && typeof args === 'object' ? args : {});
  } catch (error) {
    if (error instanceof Error) throw error;
    throw new Error(error == null ? 'Ошибка приложения' : String(error));
  }
}

/** The host's version text, or null without a host (or when it cannot tell). */
export async function hostAppVersion() {
  const host = bridge();
  if (!host || typeof host.appVersion !== 'function') return null;
  try {
    const version = await host.appVersion();
    return typeof version === 'string' && version.trim() ? version.trim() : null;
  } catch {
    return null;
  }
}

/** A channel that receives the host's progress events for one command, or null without a host. */
export function createHostChannel(onMessage) {
  const host = bridge();
  if (!host || typeof host.Channel !== 'function') return null;
  return new host.Channel((message) => {
    try {
      onMessage(message);
    } catch (error) {
      console.warn('Murmelo host channel handler failed:', error);
    }
  });
}

/** The host's global-shortcut service ({ register, unregister, isRegistered }), or null without one. */
export function hostGlobalShortcut() {
  const service = bridge()?.globalShortcut;
  return service && typeof service.register === 'function' && typeof service.unregister === 'function' ? service : null;
}
