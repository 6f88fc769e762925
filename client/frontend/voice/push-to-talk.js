// Push-to-talk: the mode and the key (global through the desktop host, or the window's own key events
// as the fallback). It only reports "talk key held / let go"; the voice code turns that into the sent
// track's enabled flag. The settings window chooses the key; while it does, the key rests.

import { eventMatchesPttShortcut, pttShortcutLabel } from './ptt-key-model.js';
import { hostGlobalShortcut } from '../utils/host.js';

const TEXT = Object.freeze({
  notGlobal: (label) => `Не удалось зарегистрировать ${label} глобально. В окне приложения клавиша всё равно работает.`,
});

const TEXT_FIELDS = new Set(['INPUT', 'SELECT', 'TEXTAREA']);

/**
 * @param {object} bindings
 * @param {object} bindings.state the page state (`ptt`, `pttPressed`, `pttKey`, `pttCapture`, `pttGlobalRegistered`);
 *   `pttCapture` is true while the settings window waits for a new key
 * @param {(text: string) => void} bindings.toast
 * @param {(held: boolean) => void} bindings.onTalkChange called whenever the held state changes
 * @param {(enabled: boolean) => void} [bindings.onModeChange] called after the mode changed
 * @param {() => object|null} [bindings.globalShortcut] the host's shortcut service, or null without one
 * @param {Pick<Console, 'warn'>} [bindings.logger]
 */
export function createPushToTalk({
  state, toast, onTalkChange, onModeChange = () => {}, globalShortcut = hostGlobalShortcut, logger = console,
}) {
  // The host is asked one thing at a time, and the registered shortcut is brought to the wanted one,
  // so that quick switches never leave a shortcut registered behind the page's back.
  let registered = null; // the text the host has registered for this page
  let wanted = null;
  let refused = null; // a text the host refused; asked again only on a new request
  let queue = Promise.resolve();

  function setHeld(held) {
    if (state.pttPressed === held) return;
    state.pttPressed = held;
    onTalkChange(held);
  }

  function handleGlobalEvent(event) {
    if (!state.ptt || state.pttCapture) return;
    setHeld(event?.state === 'Pressed');
  }

  async function release(service, shortcut) {
    try {
      await service.unregister(shortcut);
    } catch (error) {
      logger.warn('Murmelo global push-to-talk release failed:', error);
    }
  }

  async function syncRegistration() {
    const service = globalShortcut();
    while (service) {
      if (registered !== null && registered !== wanted) {
        const old = registered;
        registered = null;
        state.pttGlobalRegistered = false;
        await release(service, old);
      } else if (wanted !== null && registered !== wanted && refused !== wanted) {
        const shortcut = wanted;
        try {
          await service.register(shortcut, handleGlobalEvent);
          registered = shortcut;
        } catch (error) {
          refused = shortcut;
          logger.warn('Murmelo global push-to-talk registration failed:', error);
          if (wanted === shortcut) toast(TEXT.notGlobal(pttShortcutLabel(shortcut)));
        }
      } else {
        break;
      }
      state.pttGlobalRegistered = registered !== null && registered === wanted;
    }
  }

  // One turn of the queue. It never rejects: a failed turn is logged and the next request still runs.
  async function syncTurn() {
    try {
      await syncRegistration();
    } catch (error) {
      logger.warn('Murmelo global push-to-talk update failed:', error);
    }
  }

  function want(shortcut) {
    wanted = shortcut || null;
    state.pttGlobalRegistered = registered !== null && registered === wanted;
    queue = queue.then(syncTurn);
    return queue;
  }

  /**
   * Brings the host's shortcut to the state: `state.pttKey` while the mode is on and no new key is
   * being chosen, none otherwise. Asks again for a key the host refused before. Resolves whether the
   * key is registered.
   */
  async function syncShortcut() {
    refused = null;
    const active = state.ptt && !state.pttCapture && globalShortcut() && state.pttKey;
    await want(active ? state.pttKey : null);
    return state.pttGlobalRegistered;
  }

  /** Lets go of the host's shortcut when one is registered (also on unload). */
  function unregisterGlobal() {
    return want(null);
  }

  function setEnabled(enabled) {
    const on = Boolean(enabled);
    if (state.ptt === on) return;
    state.ptt = on;
    setHeld(false);
    void syncShortcut();
    onModeChange(on);
  }

  /** A new key is about to be chosen: the old one stops talking and leaves the host. */
  function pauseForKeyChoice() {
    setHeld(false);
    return unregisterGlobal();
  }

  function fallbackActive() {
    return state.ptt && !state.pttGlobalRegistered;
  }

  function inTextField(event) {
    const target = event.target?.tagName ? event.target : globalThis.document?.activeElement;
    return Boolean(target && (TEXT_FIELDS.has(target.tagName) || target.isContentEditable));
  }

  /** The window's key-down listener. Returns true when the event was taken. */
  function handleKeyDown(event) {
    // A key being chosen in the settings window does not talk.
    if (state.pttCapture) return false;
    if (!fallbackActive() || inTextField(event) || !eventMatchesPttShortcut(event, state.pttKey)) return false;
    event.preventDefault();
    setHeld(true);
    return true;
  }

  function handleKeyUp(event) {
    if (!fallbackActive() || !eventMatchesPttShortcut(event, state.pttKey, true)) return false;
    event.preventDefault();
    setHeld(false);
    return true;
  }

  function handleBlur() {
    if (fallbackActive()) setHeld(false);
  }

  return {
    setEnabled, syncShortcut, pauseForKeyChoice, unregisterGlobal, handleKeyDown, handleKeyUp, handleBlur,
  };
}
