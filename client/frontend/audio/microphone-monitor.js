// Hearing oneself: a separate, complete microphone chain played through a hidden audio element, so
// that mute and push-to-talk of the voice channel never touch it. Blocked while the own share carries
// system sound, or the processed voice would be captured back into the stream.

import { requireBindings } from '../utils/bindings.js';

const TEXT = Object.freeze({
  blocked: 'Прослушивание себя недоступно во время трансляции с системным звуком: иначе микрофон попадёт обратно в стрим',
  noCapture: 'Этот WebView2 не поддерживает захват микрофона',
  started: 'Прослушивание микрофона включено',
  refused: 'Разреши Murmelo доступ к микрофону',
  failed: (message) => `Не удалось запустить прослушивание: ${message}`,
  buttonBlocked: 'Недоступно во время стрима со звуком',
  buttonRunning: 'Остановить прослушивание',
  buttonIdle: 'Прослушивать себя',
  hintBlocked: 'Прослушивание микрофона отключено на время трансляции с системным звуком, чтобы твой обработанный голос не попадал обратно в стрим.',
  hintRunning: 'Сейчас в наушники идёт обработанный сигнал после выбранного шумоподавления. В голосовой канал тестовый монитор ничего дополнительно не отправляет.',
  hintIdle: 'Локальный тест обработанного микрофона. Лучше использовать наушники, иначе динамики могут попасть обратно в микрофон.',
});
const FAILURE_TOAST_MS = 7000;

// What `createMicMonitor` needs, by kind; `doc` and `logger` default to the page's and the console.
const NEEDS = Object.freeze({
  state: 'object',
  ui: 'object',
  toast: 'function',
  buildChain: 'function',
  releaseChain: 'function',
  applyOutputDevice: 'function',
  isBlocked: 'function',
  canCapture: 'function',
  storeVolume: 'function',
});

// `monitor` is the record of one monitor: its bindings, and its start in progress. A start in progress
// counts as running; a stop or a new start supersedes it, and the superseded build releases what it
// built when it finishes.
function isRunning(monitor) {
  return monitor.state.micMonitorEnabled || monitor.starting;
}

// Whether a start is refused before anything is built; says why.
function refusesStart(monitor) {
  if (monitor.isBlocked()) {
    render(monitor);
    monitor.toast(TEXT.blocked);
    return true;
  }
  if (!monitor.canCapture()) {
    monitor.toast(TEXT.noCapture);
    return true;
  }
  return false;
}

function hiddenPlayer(monitor, stream) {
  const audio = monitor.doc.createElement('audio');
  audio.autoplay = true;
  audio.hidden = true;
  audio.volume = monitor.state.micMonitorVolume;
  audio.srcObject = stream;
  monitor.doc.body.append(audio);
  return audio;
}

function startFailed(monitor, error) {
  const text = error?.name === 'NotAllowedError' ? TEXT.refused : TEXT.failed(error?.message ?? String(error));
  monitor.toast(text, FAILURE_TOAST_MS);
}

async function start(monitor) {
  const { state, ui } = monitor;
  if (isRunning(monitor) || refusesStart(monitor)) return;
  const attempt = ++monitor.generation;
  const superseded = () => attempt !== monitor.generation;
  monitor.starting = true;
  if (ui.micMonitorBtn) ui.micMonitorBtn.disabled = true;
  let stream = null;
  let audio = null;
  try {
    stream = await monitor.buildChain();
    if (superseded()) return;
    audio = hiddenPlayer(monitor, stream);
    await monitor.applyOutputDevice(audio);
    if (superseded()) return;
    Object.assign(state, { micMonitorAudio: audio, micMonitorStream: stream, micMonitorEnabled: true });
    audio.play?.()?.catch?.((error) => monitor.logger.warn('Murmelo monitor playback refused:', error));
    monitor.toast(TEXT.started);
  } catch (error) {
    if (!superseded()) startFailed(monitor, error);
  } finally {
    if (state.micMonitorStream !== stream || superseded()) {
      detach(audio);
      if (stream) monitor.releaseChain(stream);
    }
    if (!superseded()) monitor.starting = false;
    render(monitor);
  }
}

function detach(audio) {
  if (!audio) return;
  audio.pause?.();
  audio.srcObject = null;
  audio.remove?.();
}

function stop(monitor) {
  const { state } = monitor;
  monitor.generation += 1;
  monitor.starting = false;
  const { micMonitorAudio: audio, micMonitorStream: stream } = state;
  state.micMonitorAudio = null;
  state.micMonitorStream = null;
  state.micMonitorEnabled = false;
  detach(audio);
  if (stream) monitor.releaseChain(stream);
  render(monitor);
}

function toggle(monitor) {
  return isRunning(monitor) ? stop(monitor) : start(monitor);
}

/** Follows new settings: a running (or starting) monitor is rebuilt. */
function restartIfNeeded(monitor) {
  if (!isRunning(monitor)) return undefined;
  stop(monitor);
  return start(monitor);
}

/** The volume slider's input: 0..100, applied at once. */
function setVolume(monitor, raw) {
  const { state } = monitor;
  const value = Number(raw);
  if (Number.isFinite(value)) monitor.storeVolume(Math.min(1, Math.max(0, value / 100)));
  if (state.micMonitorAudio) state.micMonitorAudio.volume = state.micMonitorVolume;
  render(monitor);
}

function render(monitor) {
  const { state, ui } = monitor;
  const blocked = monitor.isBlocked();
  const running = state.micMonitorEnabled;
  if (ui.micMonitorBtn) {
    ui.micMonitorBtn.classList?.toggle('active', running);
    ui.micMonitorBtn.disabled = blocked || monitor.starting;
  }
  const text = blocked ? TEXT.buttonBlocked : running ? TEXT.buttonRunning : TEXT.buttonIdle;
  if (ui.micMonitorText) ui.micMonitorText.textContent = text;
  const percent = Math.round(state.micMonitorVolume * 100);
  if (ui.micMonitorVolume) ui.micMonitorVolume.value = String(percent);
  if (ui.micMonitorVolumeValue) ui.micMonitorVolumeValue.textContent = `${percent}%`;
  if (ui.micMonitorHint) ui.micMonitorHint.textContent = blocked ? TEXT.hintBlocked : running ? TEXT.hintRunning : TEXT.hintIdle;
}

const MONITOR_OPERATIONS = Object.freeze({ start, stop, toggle, restartIfNeeded, setVolume, render, isRunning });

/**
 * Throws a TypeError naming every missing binding (see `NEEDS`).
 * @param {object} bindings
 * @param {object} bindings.state `micMonitorEnabled`, `micMonitorVolume`, `micMonitorAudio`, `micMonitorStream`
 * @param {object} bindings.ui `micMonitorBtn`, `micMonitorText`, `micMonitorVolume`, `micMonitorVolumeValue`, `micMonitorHint`
 * @param {(text: string, ms?: number) => void} bindings.toast
 * @param {() => Promise<MediaStream>} bindings.buildChain a new complete microphone chain
 * @param {(stream: MediaStream) => void} bindings.releaseChain
 * @param {(element: HTMLMediaElement) => Promise<void>|void} bindings.applyOutputDevice
 * @param {() => boolean} bindings.isBlocked true while the own share carries system sound
 * @param {() => boolean} bindings.canCapture
 * @param {(volume: number) => void} bindings.storeVolume keeps the chosen loudness (0..1)
 * @param {Document} [bindings.doc]
 * @param {Pick<Console, 'warn'>} [bindings.logger]
 */
export function createMicMonitor(bindings) {
  requireBindings('microphone monitor', bindings, NEEDS);
  const monitor = {
    ...bindings,
    doc: bindings.doc ?? globalThis.document,
    logger: bindings.logger ?? console,
    generation: 0,
    starting: false,
  };
  return Object.fromEntries(Object.entries(MONITOR_OPERATIONS).map(([name, fn]) => [name, (...args) => fn(monitor, ...args)]));
}
