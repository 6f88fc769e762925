// Hearing oneself: a separate, complete microphone chain played through a hidden audio element, so
// that mute and push-to-talk of the voice channel never touch it. Blocked while the own share carries
// system sound, or the processed voice would be captured back into the stream.

import { setSetting } from '../core/settings-store.js';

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

/**
 * @param {object} bindings
 * @param {object} bindings.state `micMonitorEnabled`, `micMonitorVolume`, `micMonitorAudio`, `micMonitorStream`
 * @param {object} [bindings.ui] `micMonitorBtn`, `micMonitorText`, `micMonitorVolume`, `micMonitorVolumeValue`, `micMonitorHint`
 * @param {(text: string, ms?: number) => void} bindings.toast
 * @param {() => Promise<MediaStream>} bindings.buildChain a new complete microphone chain
 * @param {(stream: MediaStream) => void} bindings.releaseChain
 * @param {(element: HTMLMediaElement) => Promise<void>|void} [bindings.applyOutputDevice]
 * @param {() => boolean} [bindings.isBlocked] true while the own share carries system sound
 * @param {() => boolean} [bindings.canCapture]
 * @param {Document} [bindings.doc]
 * @param {Pick<Console, 'warn'>} [bindings.logger]
 */
export function createMicMonitor({
  state, ui = {}, toast, buildChain, releaseChain, applyOutputDevice = () => {}, isBlocked = () => false,
  canCapture = () => Boolean(globalThis.navigator?.mediaDevices?.getUserMedia), doc = globalThis.document,
  logger = console, storeVolume = (value) => setSetting('micMonitorVolume', value),
}) {
  // A start in progress counts as running; a stop or a new start supersedes it, and the superseded
  // build releases what it built when it finishes.
  let generation = 0;
  let starting = false;

  function isRunning() {
    return state.micMonitorEnabled || starting;
  }

  async function start() {
    if (isRunning()) return;
    if (isBlocked()) {
      render();
      toast(TEXT.blocked);
      return;
    }
    if (!canCapture()) {
      toast(TEXT.noCapture);
      return;
    }
    const attempt = ++generation;
    starting = true;
    if (ui.micMonitorBtn) ui.micMonitorBtn.disabled = true;
    let stream = null;
    let audio = null;
    try {
      stream = await buildChain();
      if (attempt !== generation) return;
      audio = doc.createElement('audio');
      audio.autoplay = true;
      audio.hidden = true;
      audio.volume = state.micMonitorVolume;
      audio.srcObject = stream;
      doc.body.append(audio);
      await applyOutputDevice(audio);
      if (attempt !== generation) return;
      state.micMonitorAudio = audio;
      state.micMonitorStream = stream;
      state.micMonitorEnabled = true;
      audio.play?.()?.catch?.((error) => logger.warn('Murmelo monitor playback refused:', error));
      toast(TEXT.started);
    } catch (error) {
      if (attempt === generation) {
        toast(error?.name === 'NotAllowedError' ? TEXT.refused : TEXT.failed(error?.message ?? String(error)), FAILURE_TOAST_MS);
      }
    } finally {
      if (state.micMonitorStream !== stream || attempt !== generation) {
        detach(audio);
        if (stream) releaseChain(stream);
      }
      if (attempt === generation) starting = false;
      render();
    }
  }

  function detach(audio) {
    if (!audio) return;
    audio.pause?.();
    audio.srcObject = null;
    audio.remove?.();
  }

  function stop() {
    generation += 1;
    starting = false;
    const { micMonitorAudio: audio, micMonitorStream: stream } = state;
    state.micMonitorAudio = null;
    state.micMonitorStream = null;
    state.micMonitorEnabled = false;
    detach(audio);
    if (stream) releaseChain(stream);
    render();
  }

  function toggle() {
    return isRunning() ? stop() : start();
  }

  /** Follows new settings: a running (or starting) monitor is rebuilt. */
  function restartIfNeeded() {
    if (!isRunning()) return undefined;
    stop();
    return start();
  }

  /** The volume slider's input: 0..100, applied at once. */
  function setVolume(raw) {
    const value = Number(raw);
    if (Number.isFinite(value)) storeVolume(Math.min(1, Math.max(0, value / 100)));
    if (state.micMonitorAudio) state.micMonitorAudio.volume = state.micMonitorVolume;
    render();
  }

  function render() {
    const blocked = isBlocked();
    const running = state.micMonitorEnabled;
    if (ui.micMonitorBtn) {
      ui.micMonitorBtn.classList?.toggle('active', running);
      ui.micMonitorBtn.disabled = blocked || starting;
    }
    const text = blocked ? TEXT.buttonBlocked : running ? TEXT.buttonRunning : TEXT.buttonIdle;
    if (ui.micMonitorText) ui.micMonitorText.textContent = text;
    const percent = Math.round(state.micMonitorVolume * 100);
    if (ui.micMonitorVolume) ui.micMonitorVolume.value = String(percent);
    if (ui.micMonitorVolumeValue) ui.micMonitorVolumeValue.textContent = `${percent}%`;
    if (ui.micMonitorHint) ui.micMonitorHint.textContent = blocked ? TEXT.hintBlocked : running ? TEXT.hintRunning : TEXT.hintIdle;
  }

  return { start, stop, toggle, restartIfNeeded, setVolume, render, isRunning };
}
