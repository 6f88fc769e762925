// The one place that makes the stream voice sends. Today it is the browser's microphone with the
// engine's own processing chosen by the settings; the full processing chain replaces this body, and
// nothing else knows how the stream is made.

import { NOISE_SUPPRESSION_MODES } from './app-core.js';

export const TEXT_MIC_DENIED = 'Разреши Murmelo доступ к микрофону';

/** getUserMedia constraints for a settings record `{ noiseSuppressionMode, inputDeviceId }`. */
export function microphoneConstraints(settings = {}) {
  const mode = NOISE_SUPPRESSION_MODES[settings.noiseSuppressionMode] || NOISE_SUPPRESSION_MODES.standard;
  const audio = {
    echoCancellation: true,
    noiseSuppression: mode.browser,
    autoGainControl: mode.autoGain,
    channelCount: 1,
  };
  const device = typeof settings.inputDeviceId === 'string' ? settings.inputDeviceId : '';
  if (device) audio.deviceId = { exact: device };
  return { audio, video: false };
}

function microphoneFailure(error) {
  const name = error?.name || '';
  let text = '';
  // Other capture errors carry the engine's English text; the caller's general failure text serves.
  if (name === 'NotAllowedError' || name === 'SecurityError') text = TEXT_MIC_DENIED;
  const failure = new Error(text);
  failure.cause = error;
  return failure;
}

/**
 * Opens the microphone for voice. Resolves with `{ stream, release() }`; `release` stops every track
 * and may be called more than once. Rejects with an Error whose message is fit to show (or empty).
 */
export async function openVoiceStream(settings = {}, { mediaDevices = globalThis.navigator?.mediaDevices } = {}) {
  if (!mediaDevices?.getUserMedia) throw microphoneFailure({ name: 'NotFoundError' });
  let stream;
  try {
    stream = await mediaDevices.getUserMedia(microphoneConstraints(settings));
  } catch (error) {
    throw microphoneFailure(error);
  }
  let released = false;
  return {
    stream,
    release() {
      if (released) return;
      released = true;
      for (const track of stream.getTracks()) track.stop();
    },
  };
}
