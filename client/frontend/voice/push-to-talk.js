// Push-to-talk: the mode and the key (global through the desktop host, or the window's own key events
// as the fallback). It only reports "talk key held / let go"; the voice code turns that into the sent
// track's enabled flag. The settings window chooses the key; while it does, the key rests.

import { eventMatchesPttShortcut, pttShortcutLabel } from './ptt-key-model.js';
import { hostGlobalShortcut } from '../utils/host.js';
import { requireBindings } from '../utils/bindings.js';

const TEXT = Object.freeze({
  notGlobal: (label) => `Не удалось зарегистрировать ${label} глобально. В окне приложения клавиша всё равно работает.`,
});

const TEXT_FIELDS = new Set(['INPUT', 'SELECT', 'TEXTAREA']);

// What `createPushToTalk` needs, by kind; `globalShortcut` and `logger` default to the host's and the console.
const NEEDS = Object.freeze({ state: 'object', toast: 'function', onTalkChange: 'function', onModeChange: 'function' });

// `ptt` is the record of one push-to-talk: its bindings and where the host's shortcut stands.
function setHeld(ptt, held) {
  if (ptt.state.pttPressed === held) return;
  ptt.state.pttPressed = held;
  ptt.onTalkChange(held);
}

function handleGlobalEvent(ptt, event) {
  if (!ptt.state.ptt || ptt.state.pttCapture) return;
  setHeld(ptt, event?.state === 'Pressed');
}

async function release(ptt, service, shortcut) {
  try {
    await service.unregister(shortcut);
  } catch (error) {
    ptt.logger.warn('Murmelo global push-to-talk release failed:', error);
  }
}

async function register(ptt, service, shortcut) {
  try {
    await service.register(shortcut, (event) => handleGlobalEvent(ptt, event));
    ptt.registered = shortcut;
  } catch (error) {
    ptt.refused = shortcut;
    ptt.logger.warn('Murmelo global push-to-talk registration failed:', error);
    if (ptt.wanted === shortcut) ptt.toast(TEXT.notGlobal(pttShortcutLabel(shortcut)));
  }
}

// One step towards the wanted shortcut; false once the host holds it (or has refused it).
async function registrationStep(ptt, service) {
  const { registered, wanted, refused } = ptt;
  if (registered !== null && registered !== wanted) {
    ptt.registered = null;
    ptt.state.pttGlobalRegistered = false;
    await release(ptt, service, registered);
  } else if (wanted !== null && registered !== wanted && refused !== wanted) {
    await register(ptt, service, wanted);
  } else {
    return false;
  }
  ptt.state.pttGlobalRegistered = ptt.registered !== null && ptt.registered === ptt.wanted;
  return true;
}

async function syncRegistration(ptt) {
  const service = ptt.globalShortcut();
  let more = Boolean(service);
  while (more) more = await registrationStep(ptt, service);
}

// One turn of the queue. It never rejects: a failed turn is logged and the next request still runs.
async function syncTurn(ptt) {
  try {
    await syncRegistration(ptt);
  } catch (error) {
    ptt.logger.warn('Murmelo global push-to-talk update failed:', error);
  }
}

function want(ptt, shortcut) {
  ptt.wanted = shortcut || null;
  ptt.state.pttGlobalRegistered = ptt.registered !== null && ptt.registered === ptt.wanted;
  ptt.queue = ptt.queue.then(() => syncTurn(ptt));
  return ptt.queue;
}

/**
 * Brings the host's shortcut to the state: `state.pttKey` while the mode is on and no new key is
 * being chosen, none otherwise. Asks again for a key the host refused before. Resolves whether the
 * key is registered.
 */
async function syncShortcut(ptt) {
  const { state } = ptt;
  ptt.refused = null;
  const active = state.ptt && !state.pttCapture && ptt.globalShortcut() && state.pttKey;
  await want(ptt, active ? state.pttKey : null);
  return state.pttGlobalRegistered;
}

/** Lets go of the host's shortcut when one is registered (also on unload). */
function unregisterGlobal(ptt) {
  return want(ptt, null);
}

function setEnabled(ptt, enabled) {
  const on = Boolean(enabled);
  if (ptt.state.ptt === on) return;
  ptt.state.ptt = on;
  setHeld(ptt, false);
  void syncShortcut(ptt);
  ptt.onModeChange(on);
}

/** A new key is about to be chosen: the old one stops talking and leaves the host. */
function pauseForKeyChoice(ptt) {
  setHeld(ptt, false);
  return unregisterGlobal(ptt);
}

function fallbackActive(state) {
  return state.ptt && !state.pttGlobalRegistered;
}

function inTextField(event) {
  const target = event.target?.tagName ? event.target : globalThis.document?.activeElement;
  return Boolean(target && (TEXT_FIELDS.has(target.tagName) || target.isContentEditable));
}

/** The window's key-down listener. Returns true when the event was taken. */
function handleKeyDown(ptt, event) {
  const { state } = ptt;
  // A key being chosen in the settings window does not talk.
  if (state.pttCapture) return false;
  if (!fallbackActive(state) || inTextField(event) || !eventMatchesPttShortcut(event, state.pttKey)) return false;
  event.preventDefault();
  setHeld(ptt, true);
  return true;
}

function handleKeyUp(ptt, event) {
  if (!fallbackActive(ptt.state) || !eventMatchesPttShortcut(event, ptt.state.pttKey, true)) return false;
  event.preventDefault();
  setHeld(ptt, false);
  return true;
}

function handleBlur(ptt) {
  if (fallbackActive(ptt.state)) setHeld(ptt, false);
}

const PTT_OPERATIONS = Object.freeze({
  setEnabled, syncShortcut, pauseForKeyChoice, unregisterGlobal, handleKeyDown, handleKeyUp, handleBlur,
});

/**
 * Throws a TypeError naming every missing binding (see `NEEDS`).
 * @param {object} bindings
 * @param {object} bindings.state the page state (`ptt`, `pttPressed`, `pttKey`, `pttCapture`, `pttGlobalRegistered`);
 *   `pttCapture` is true while the settings window waits for a new key
 * @param {(text: string) => void} bindings.toast
 * @param {(held: boolean) => void} bindings.onTalkChange called whenever the held state changes
 * @param {(enabled: boolean) => void} bindings.onModeChange called after the mode changed
 * @param {() => object|null} [bindings.globalShortcut] the host's shortcut service, or null without one
 * @param {Pick<Console, 'warn'>} [bindings.logger]
 */
export function createPushToTalk(bindings) {
  requireBindings('push-to-talk', bindings, NEEDS);
  const ptt = {
    ...bindings,
    globalShortcut: bindings.globalShortcut ?? hostGlobalShortcut,
    logger: bindings.logger ?? console,
    // The host is asked one thing at a time, and the registered shortcut is brought to the wanted one,
    // so that quick switches never leave a shortcut registered behind the page's back.
    registered: null, // the text the host has registered for this page
    wanted: null,
    refused: null, // a text the host refused; asked again only on a new request
    queue: Promise.resolve(),
  };
  return Object.fromEntries(Object.entries(PTT_OPERATIONS).map(([name, fn]) => [name, (...args) => fn(ptt, ...args)]));
}
