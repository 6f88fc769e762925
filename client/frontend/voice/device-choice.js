// The devices chosen in the settings window's lists, as voice asks for them.

import { selectedDevice } from '../core/settings-store.js';
import { currentDeviceId } from '../audio/microphone-devices.js';

/** The choice of a device list: the system's default needs no id; any other keeps its label to be found again by. */
export function chosenDevice(select) {
  const choice = selectedDevice(select);
  return choice.id === 'default' ? { id: '', label: '' } : choice;
}

/**
 * The output id for playback. A filled list holds an id of this run already; before that, the saved
 * choice is looked up among `mediaDevices`. Playback routes often (every volume change), so a filled
 * list is not asked again.
 */
export function chosenOutput(select, mediaDevices) {
  const choice = chosenDevice(select);
  if (!choice.id || select?.options.length) return choice.id;
  return currentDeviceId(mediaDevices, 'audiooutput', choice);
}
