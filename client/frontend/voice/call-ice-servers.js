// The ICE servers of the call the user is in. The server hands relay credentials only to someone who
// sits in a voice channel, and they are short-lived, so they are asked for after every confirmed join
// (rejoins and switches too). New peer connections wait for that answer; a failed one leaves the call
// on direct and STUN paths, which still connect on a local network. The relay checks a credential only
// when it hands out a relay, so the held one serves every connection until shortly before it expires;
// a connection made later in a long call (a newcomer) asks for a fresh one first.

import { stunOnly } from './ice.js';
import { requireBindings } from '../utils/bindings.js';

const NEEDS = Object.freeze({ state: 'object', fetchIceServers: 'function', handleExpiredSession: 'function' });
// A credential this close to its expiry is renewed before a new connection uses it.
export const RENEW_BEFORE_EXPIRY_MS = 60_000;

/** The earliest expiry (ms) of the relay credentials in a list ("EXPIRY:USER" names), or null. */
export function credentialExpiryMs(list) {
  let earliest = null;
  for (const entry of Array.isArray(list) ? list : []) {
    const match = /^(\d{1,12}):/.exec(typeof entry?.username === 'string' ? entry.username : '');
    if (match && (earliest === null || Number(match[1]) * 1000 < earliest)) earliest = Number(match[1]) * 1000;
  }
  return earliest;
}

/**
 * `fetchIceServers()` resolves the list or rejects with an `IceServersFailure`; `now()` defaults to
 * Date.now. Returns `renew()` (ask for a new join; resolves the list, never rejects), `ready()` (the
 * list for a new connection, once it is known and fresh) and `forget()` (out of voice). The list in
 * use is `state.iceServers`.
 */
export function createCallIceServers(bindings) {
  requireBindings('call ICE servers', bindings, NEEDS);
  const { state, fetchIceServers, handleExpiredSession } = bindings;
  const warn = bindings.warn || ((...args) => console.warn(...args));
  const now = bindings.now || (() => Date.now());
  let generation = 0;
  let pending = null;
  let asking = false;
  // The STUN addresses of the last list the server gave: they need no credentials.
  let knownStun = [];

  function settle(mine, list) {
    // Only the newest join's answer is used: an older one may carry another seat's credentials.
    if (mine !== generation) return list;
    state.iceServers = list;
    asking = false;
    return list;
  }

  function failed(mine, error) {
    const fallback = knownStun;
    if (mine !== generation) return fallback;
    if (error?.authRequired) handleExpiredSession(error.message);
    else warn('Murmelo relay credentials unavailable, calling without a relay:', error?.message || error?.name || error);
    return settle(mine, fallback);
  }

  function renew() {
    const mine = ++generation;
    asking = true;
    pending = Promise.resolve()
      .then(() => fetchIceServers())
      .then((list) => {
        knownStun = stunOnly(list);
        return settle(mine, list);
      }, (error) => failed(mine, error));
    return pending;
  }

  function nearExpiry() {
    const expiry = credentialExpiryMs(state.iceServers);
    return expiry !== null && expiry - now() < RENEW_BEFORE_EXPIRY_MS;
  }

  // Waits through renewals that start while it waits, so a connection never takes a superseded list.
  async function ready() {
    // Only in a call (a join asked before): out of voice the server would refuse.
    if (pending && !asking && nearExpiry()) renew();
    let seen;
    do {
      seen = pending;
      await seen;
    } while (seen !== pending);
    return state.iceServers || [];
  }

  function forget() {
    generation += 1;
    pending = null;
    asking = false;
    state.iceServers = [];
  }

  return { renew, ready, forget };
}
