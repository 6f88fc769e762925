// The settings window's voice page: the device lists, the noise-suppression mode, hearing oneself and
// the push-to-talk key. Each change is stored at once and then handed to the voice code, which
// rebuilds whatever is in use (`applyVoiceSettings`).

import { refreshDeviceSelects } from '../audio/microphone-devices.js';
import { noiseSuppressionModeName } from '../audio/microphone-chain.js';
import { createMicMonitor } from '../audio/microphone-monitor.js';
import { NOISE_SUPPRESSION_OPTIONS, noiseSuppressionHint } from '../audio/noise-suppression-texts.js';
import { createPttKeyCapture, pttAssignedText } from './push-to-talk-capture.js';
import { createElement } from '../utils/dom.js';

const TEXT = Object.freeze({
  refreshed: 'Список устройств обновлён',
  permissionRefused: 'Разреши Murmelo доступ к микрофону в Windows',
  permissionFailed: 'Не удалось получить доступ к микрофону',
});

// What initVoiceSettings needs; it throws naming the ones missing.
const VOICE_PAGE_BINDINGS = Object.freeze([
  'state', 'ui', 'toast', 'saveSettings', 'applyVoiceSettings', 'mediaDevices', 'buildMonitorChain', 'releaseMonitorChain',
  'isMonitorBlocked', 'isCompactBuild', 'onKeyCaptureStart', 'setSetting',
]);

// The microphone permission, asked once by opening and closing a capture (not while one is live).
async function requestMicrophonePermission({ state, toast, mediaDevices }) {
  if (state.localStream) return true;
  try {
    const stream = await mediaDevices().getUserMedia({ audio: true, video: false });
    for (const track of stream.getTracks()) track.stop();
    return true;
  } catch (error) {
    toast(error?.name === 'NotAllowedError' ? TEXT.permissionRefused : TEXT.permissionFailed);
    return false;
  }
}

/** Fills both device selects; with `requestPermission` the labels come after the permission. */
async function refreshDevices(page, requestPermission = false) {
  const devices = page.mediaDevices();
  if (!devices?.enumerateDevices) return false;
  const allowed = requestPermission && !page.isCompactBuild() ? await requestMicrophonePermission(page) : true;
  const filled = await refreshDeviceSelects(page.ui, devices, page.logger);
  return allowed && filled;
}

async function routeToOutput({ ui, logger }, element) {
  if (typeof element?.setSinkId !== 'function') return;
  try {
    await element.setSinkId(ui.outputDevice?.value || '');
  } catch (error) {
    logger.warn('Murmelo output device was not applied:', error);
  }
}

function renderNoiseSuppression({ state, ui }) {
  const select = ui.noiseSuppressionMode;
  if (select && !select.options.length) {
    for (const [value, label] of NOISE_SUPPRESSION_OPTIONS) select.append(createElement(select.ownerDocument, 'option', { value, text: label }));
  }
  if (select) select.value = noiseSuppressionModeName(state.noiseSuppressionMode);
  if (ui.noiseSuppressionHint) ui.noiseSuppressionHint.textContent = noiseSuppressionHint(state.noiseSuppressionMode);
}

function storeAndApply(page, change) {
  page.saveSettings();
  page.applyVoiceSettings(change);
}

// The device lists, the noise-suppression mode and hearing oneself.
function wireDeviceControls(page, monitor) {
  const { state, ui } = page;
  ui.refreshDevicesBtn?.addEventListener('click', async () => {
    const button = ui.refreshDevicesBtn;
    if (button.disabled) return;
    button.disabled = true;
    try {
      if (await refreshDevices(page, true)) page.toast(TEXT.refreshed);
    } finally {
      button.disabled = false;
    }
  });
  ui.inputDevice?.addEventListener('change', () => {
    storeAndApply(page, 'inputDevice');
    void monitor.restartIfNeeded();
  });
  ui.outputDevice?.addEventListener('change', () => {
    storeAndApply(page, 'outputDevice');
    void routeToOutput(page, state.micMonitorAudio);
  });
  ui.noiseSuppressionMode?.addEventListener('change', () => {
    page.setSetting('noiseSuppressionMode', noiseSuppressionModeName(ui.noiseSuppressionMode.value));
    renderNoiseSuppression(page);
    storeAndApply(page, 'noiseSuppressionMode');
    void monitor.restartIfNeeded();
  });
  ui.micMonitorBtn?.addEventListener('click', () => void monitor.toggle());
  ui.micMonitorVolume?.addEventListener('input', () => monitor.setVolume(ui.micMonitorVolume.value));
  ui.micMonitorVolume?.addEventListener('change', () => page.saveSettings());
}

// Choosing the push-to-talk key: the key-downs are taken before any other listener sees them, so the
// key chosen never also acts (Escape closing the window, "/" opening the search, the talk key itself).
function wirePttKey(page, capture, keyTarget) {
  const { state, ui } = page;
  ui.pttKeyBtn?.addEventListener('click', () => {
    if (state.pttCapture) return;
    page.onKeyCaptureStart();
    capture.begin();
  });
  keyTarget?.addEventListener('keydown', (event) => {
    if (!state.pttCapture) return;
    capture.handleKeyDown(event);
    event.stopImmediatePropagation();
  }, true);
}


/**
 * @param {object} bindings
 * @param {object} bindings.state
 * @param {object} bindings.ui
 * @param {(text: string, ms?: number) => void} bindings.toast
 * @param {() => void} bindings.saveSettings
 * @param {(change: 'inputDevice'|'outputDevice'|'noiseSuppressionMode'|'pttKey') => void} bindings.applyVoiceSettings
 * @param {() => MediaDevices|null} bindings.mediaDevices
 * @param {() => Promise<MediaStream>} bindings.buildMonitorChain a new complete microphone chain
 * @param {(stream: MediaStream) => void} bindings.releaseMonitorChain
 * @param {() => boolean} bindings.isMonitorBlocked true while the own share carries system sound
 * @param {() => boolean} bindings.isCompactBuild the compact build asks for no permission itself
 * @param {() => void} bindings.onKeyCaptureStart lets go of the talk key while a new one is chosen
 * @param {EventTarget} [bindings.keyTarget] where key-downs are taken while choosing a key (the window by default)
 * @param {Pick<Console, 'warn'>} [bindings.logger]
 */
export function initVoiceSettings(bindings) {
  const missing = VOICE_PAGE_BINDINGS.filter((name) => bindings?.[name] === undefined);
  if (missing.length) throw new TypeError(`Murmelo voice settings needs ${missing.join(', ')}`);
  const { state, ui, toast, keyTarget = ui.pttKeyBtn?.ownerDocument?.defaultView } = bindings;
  const page = { ...bindings, logger: bindings.logger || console };

  const monitor = createMicMonitor({
    state, ui, toast,
    buildChain: bindings.buildMonitorChain,
    releaseChain: bindings.releaseMonitorChain,
    applyOutputDevice: (element) => routeToOutput(page, element),
    isBlocked: bindings.isMonitorBlocked,
    canCapture: () => Boolean(page.mediaDevices()?.getUserMedia),
    doc: ui.micMonitorBtn?.ownerDocument,
    logger: page.logger,
    storeVolume: (value) => bindings.setSetting('micMonitorVolume', value),
  });

  const capture = createPttKeyCapture({
    state, ui, toast,
    onKey: (shortcut) => {
      bindings.setSetting('pttKey', shortcut);
      bindings.saveSettings();
      capture.render();
      toast(pttAssignedText(shortcut));
      bindings.applyVoiceSettings('pttKey');
    },
    // The talk key was let go when the capture began; the voice code takes it up again.
    onCancel: () => bindings.applyVoiceSettings('pttKey'),
  });

  /** Everything the page shows, from the state. */
  function renderVoiceSettings() {
    renderNoiseSuppression(page);
    monitor.render();
    capture.render();
  }

  wireDeviceControls(page, monitor);
  wirePttKey(page, capture, keyTarget);
  renderVoiceSettings();

  /** The window closes: the monitor stops and an unfinished key choice keeps the old key. */
  function closeVoiceSettings() {
    monitor.stop();
    capture.cancel();
  }

  return {
    refreshDevices: (requestPermission = false) => refreshDevices(page, requestPermission),
    requestMicrophonePermission: () => requestMicrophonePermission(page),
    renderVoiceSettings,
    closeVoiceSettings,
    stopMicMonitor: monitor.stop,
    restartMicMonitorIfNeeded: monitor.restartIfNeeded,
  };
}
