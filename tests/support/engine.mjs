// Which engine the page end-to-end tests drive: Debian's Chromium (the default) or the desktop host's own
// engine, one host process per simulated user (MURMELO_PAGE_ENGINE=host).
export const PAGE_ENGINE = process.env.MURMELO_PAGE_ENGINE === 'host' ? 'host' : 'chromium';

export const inHostEngine = PAGE_ENGINE === 'host';

/** The page's origin as the server must allow it: the host serves the packaged page from its own scheme. */
export const HOST_PAGE_ORIGIN = 'murmelo://app';

/**
 * Test option for a test that cannot run in the host's engine: `{ skip: onlyInChromium('why') }` skips it
 * there with the reason, which the runner reports and the suite line counts.
 */
export function onlyInChromium(reason) {
  return inHostEngine ? `not in the host's engine: ${reason}` : false;
}

/** Test option for a test of what only the desktop host has (its global shortcuts, its windows). */
export function onlyInHost(reason) {
  return inHostEngine ? false : `only in the host's engine: ${reason}`;
}
