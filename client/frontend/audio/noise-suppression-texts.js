// What the settings window says about the noise-suppression modes.

import { currentNoiseSuppressionMode } from './microphone-chain.js';

const HINTS = Object.freeze({
  off: 'Без программной фильтрации. Эхоподавление остаётся включённым.',
  standard: 'Штатное WebRTC-шумоподавление. Минимально влияет на голос.',
  strong: 'Сильнее режет вентилятор, фон комнаты и шум в паузах. Тихая речь может обрезаться.',
  extreme: 'Максимальный режим против клавиатуры: короткие щелчки не открывают микрофон, речь подтверждается около 48 мс и восстанавливается из буфера. Добавляет примерно 56 мс задержки микрофона.',
});

/** The select's options, in order. */
export const NOISE_SUPPRESSION_OPTIONS = Object.freeze([
  ['off', 'Выкл.'],
  ['standard', 'Стандартное · WebRTC'],
  ['strong', 'Сильное · WebRTC + шумовой порог'],
  ['extreme', 'Максимальное · клавиатура + жёсткий фильтр'],
]);

export const BROWSER_SUPPRESSION_REFUSED = 'WebView2 или драйвер микрофона не включил штатное шумоподавление';

export function noiseSuppressionHint(modeName) {
  return Object.hasOwn(HINTS, modeName) ? HINTS[modeName] : HINTS.standard;
}

/**
 * The toast after a mode change: the mode's label, unless the mode relies on the engine's own noise
 * suppression alone and the capture track reports it off.
 * @param {string} modeName
 * @param {MediaTrackSettings|null} captureSettings settings of the capture track, when readable
 */
export function noiseSuppressionReport(modeName, captureSettings) {
  const mode = currentNoiseSuppressionMode(modeName);
  if (mode.browser && !mode.gate && captureSettings?.noiseSuppression === false) return BROWSER_SUPPRESSION_REFUSED;
  return mode.label;
}
