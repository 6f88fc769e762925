// The one place that makes the stream voice sends: the whole microphone chain (capture with the
// mode's constraints, the gate stage when the mode has one), tracked by one registry so that a single
// release frees everything the chain holds, the capture device included.

import { getMicrophoneStream } from './microphone-chain.js';
import { createMicrophoneRegistry } from './microphone-registry.js';

export const TEXT_MIC_DENIED = 'Разреши Murmelo доступ к микрофону';

/** The registry every voice and monitor chain of the page is kept in. */
export const microphoneRegistry = createMicrophoneRegistry();

function microphoneFailure(error) {
  const name = error?.name || '';
  let text = '';
  // Other capture errors carry the engine's English text; the caller's general failure text serves.
  if (name === 'NotAllowedError' || name === 'SecurityError') text = TEXT_MIC_DENIED;
  else if (error instanceof Error && /[А-Яа-яЁё]/.test(error.message)) text = error.message;
  const failure = new Error(text);
  failure.cause = error;
  return failure;
}

/**
 * Opens the processed microphone for `settings` `{ noiseSuppressionMode, inputDeviceId }`. Resolves with
 * `{ stream, release() }`; `release` takes the whole chain down and may be called more than once.
 * Rejects with an Error whose message is fit to show (or empty).
 */
export async function openVoiceStream(settings = {}, {
  mediaDevices = globalThis.navigator?.mediaDevices, registry = microphoneRegistry, gateEnv = {},
} = {}) {
  let stream;
  try {
    stream = await getMicrophoneStream({
      modeName: settings.noiseSuppressionMode,
      deviceId: typeof settings.inputDeviceId === 'string' ? settings.inputDeviceId : '',
      mediaDevices, registry, gateEnv,
    });
  } catch (error) {
    throw microphoneFailure(error);
  }
  let released = false;
  return {
    stream,
    release() {
      if (released) return;
      released = true;
      registry.release(stream);
    },
  };
}
