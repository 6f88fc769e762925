// Push-to-talk: the mode, the key (global through the desktop host, or the window's own key events
// as the fallback), and choosing a new key. It only reports "talk key held / let go"; the voice code
// turns that into the sent track's enabled flag.

import { eventMatchesPttShortcut, pttShortcutLabel } from './push-to-talk-keys.js';
import { createPttKeyCapture, pttAssignedText } from './push-to-talk-capture.js';
import { hostGlobalShortcut } from './utils/host.js';

const TEXT = Object.freeze({
  notGlobal: (label) => `Не удалось зарегистрировать ${label} глобально. В окне приложения клавиша всё равно работает.`,
});

const TEXT_FIELDS = new Set(['INPUT', 'SELECT', 'TEXTAREA']);

/**
 * @param {object} bindings
 * @param {object} bindings.state the page state (`ptt`, `pttPressed`, `pttKey`, `pttCapture`, `pttGlobalRegistered`)
 * @param {{pttKeyBtn?: HTMLElement, pttKeyHint?: HTMLElement}} [bindings.ui]
 * @param {(text: string) => void} bindings.toast
 * @param {(held: boolean) => void} bindings.onTalkChange called whenever the held state changes
 * @param {(enabled: boolean) => void} [bindings.onModeChange] called after the mode changed
 * @param {() => void} [bindings.saveSettings]
 * @param {() => object|null} [bindings.globalShortcut] the host's shortcut service, or null without one
 * @param {Pick<Console, 'warn'>} [bindings.logger]
 */
export function createPushToTalk({
  state, ui = {}, toast, onTalkChange, onModeChange = () => {}, saveSettings = () => {},
  globalShortcut = hostGlobalShortcut, logger = console,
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

  function want(shortcut) {
    wanted = shortcut || null;
    state.pttGlobalRegistered = registered !== null && registered === wanted;
    queue = queue.then(syncRegistration);
    return queue;
  }

  /** Registers `state.pttKey` with the host. Resolves whether it is registered. */
  async function registerGlobal() {
    refused = null;
    if (!globalShortcut() || !state.pttKey) {
      state.pttGlobalRegistered = false;
      return false;
    }
    await want(state.pttKey);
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
    if (on) void registerGlobal();
    else void unregisterGlobal();
    onModeChange(on);
  }

  function setKey(shortcut) {
    if (!shortcut) return;
    const wasOn = state.ptt;
    void unregisterGlobal();
    state.pttKey = shortcut;
    saveSettings();
    render();
    onModeChange(state.ptt);
    if (wasOn) void registerGlobal();
    toast(pttAssignedText(shortcut));
  }

  const capture = createPttKeyCapture({
    state, ui, toast, onKey: setKey, onCancel: () => { if (state.ptt) void registerGlobal(); },
  });
  const { render } = capture;

  function beginCapture() {
    if (state.pttCapture) return;
    if (state.ptt) void unregisterGlobal();
    setHeld(false);
    capture.begin();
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
    if (state.pttCapture) {
      capture.handleKeyDown(event);
      return true;
    }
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
    setEnabled, setKey, beginCapture, registerGlobal, unregisterGlobal, handleKeyDown, handleKeyUp, handleBlur, render,
  };
}
