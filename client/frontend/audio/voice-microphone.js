// The one place that makes the stream voice sends: the whole microphone chain (capture with the
// mode's constraints, the gate stage when the mode has one), tracked by one registry so that a single
// release frees everything the chain holds, the capture device included.

import { getMicrophoneStream } from './microphone-chain.js';
import { currentDeviceId } from './microphone-devices.js';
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

const textOf = (value) => (typeof value === 'string' ? value : '');

/**
 * Opens the processed microphone for `settings` `{ noiseSuppressionMode, inputDeviceId, inputDeviceLabel }`.
 * The chosen input is looked up among the devices first: a saved id may name nothing in this run while
 * its label still does, and a device that is gone gives way to the default one. Resolves with
 * `{ stream, release() }`; `release` takes the whole chain down and may be called more than once.
 * Rejects with an Error whose message is fit to show (or empty).
 */
export async function openVoiceStream(settings = {}, {
  mediaDevices = globalThis.navigator?.mediaDevices, registry = microphoneRegistry, gateEnv = {}, logger = console,
} = {}) {
  let stream;
  try {
    const choice = { id: textOf(settings.inputDeviceId), label: textOf(settings.inputDeviceLabel) };
    stream = await getMicrophoneStream({
      modeName: settings.noiseSuppressionMode,
      deviceId: await currentDeviceId(mediaDevices, 'audioinput', choice, logger),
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
