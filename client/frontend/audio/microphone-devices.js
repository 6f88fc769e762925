// The two device selects of the settings window, and finding a stored device choice among the devices.
// A choice is kept as the device's id and its label: some engines (the desktop host's among them) give
// the same device a new id on every page load, and then only the label still names it. A saved choice
// waits on the select as its `saved` and `savedLabel` data attributes until the lists are filled, and it
// survives every refill while the device exists.

import { selectedDevice } from '../core/settings-store.js';

export { selectedDevice };

const KINDS = Object.freeze({
  audioinput: (position) => `Микрофон ${position}`,
  audiooutput: (position) => `Устройство вывода ${position}`,
});

/**
 * The id that names the chosen device among `devices` now: its own id while a device of `kind` has it,
 * else the id of the one device of that kind with the chosen label, else '' (the device is gone, or the
 * label does not tell it apart).
 * @param {MediaDeviceInfo[]} devices
 * @param {'audioinput'|'audiooutput'} kind
 * @param {{ id: string, label: string }} choice
 */
export function matchDevice(devices, kind, { id, label }) {
  const ofKind = devices.filter((device) => device?.kind === kind && device.deviceId);
  if (id && ofKind.some((device) => device.deviceId === id)) return id;
  if (!label) return '';
  const named = ofKind.filter((device) => device.label === label);
  return named.length === 1 ? String(named[0].deviceId) : '';
}

/**
 * The id to open the chosen device with, looked up in a fresh enumeration (which asks for no permission).
 * An enumeration that fails, or shows no device ids of `kind` yet, cannot judge the choice: its own id
 * is used then.
 * @param {MediaDevices|null|undefined} mediaDevices
 * @param {'audioinput'|'audiooutput'} kind
 * @param {{ id: string, label: string }} choice
 * @param {Pick<Console, 'warn'>} [logger]
 */
export async function currentDeviceId(mediaDevices, kind, choice, logger = console) {
  if (!choice.id || typeof mediaDevices?.enumerateDevices !== 'function') return choice.id;
  let devices;
  try {
    devices = await mediaDevices.enumerateDevices();
  } catch (error) {
    logger.warn('Murmelo device list failed:', error);
    return choice.id;
  }
  if (!devices.some((device) => device?.kind === kind && device.deviceId)) return choice.id;
  return matchDevice(devices, kind, choice);
}

/**
 * Refills `select` with the devices of `kind` in their enumeration order and keeps the choice.
 * @param {HTMLSelectElement} select
 * @param {MediaDeviceInfo[]} devices everything enumerateDevices() gave
 * @param {'audioinput'|'audiooutput'} kind
 */
export function fillDeviceSelect(select, devices, kind) {
  if (!select) return;
  const remembered = selectedDevice(select);
  const doc = select.ownerDocument;
  const options = devices
    .filter((device) => device?.kind === kind)
    .map((device, index) => {
      const option = doc.createElement('option');
      option.value = String(device.deviceId ?? '');
      option.textContent = device.label || KINDS[kind](index + 1);
      // Only a label the engine gave can find the device again; the numbered stand-in cannot.
      if (device.label) option.dataset.label = String(device.label);
      return option;
    });
  select.replaceChildren(...options);
  const id = matchDevice(devices, kind, remembered);
  if (id && options.some((option) => option.value === id)) select.value = id;
}

/**
 * Fills both selects. Failures are only logged: the lists keep what they had.
 * @param {{inputDevice?: HTMLSelectElement, outputDevice?: HTMLSelectElement}} ui
 * @param {MediaDevices} mediaDevices
 * @param {Pick<Console, 'warn'>} [logger]
 */
export async function refreshDeviceSelects(ui, mediaDevices, logger = console) {
  try {
    const devices = await mediaDevices.enumerateDevices();
    fillDeviceSelect(ui.inputDevice, devices, 'audioinput');
    fillDeviceSelect(ui.outputDevice, devices, 'audiooutput');
    return true;
  } catch (error) {
    logger.warn('Murmelo device list failed:', error);
    return false;
  }
}
