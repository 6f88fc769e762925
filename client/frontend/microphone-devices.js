// The two device selects of the settings window. A saved device id waits on the select as its `saved`
// data attribute until the lists are filled, and the choice survives every refill while the device exists.

const KINDS = Object.freeze({
  audioinput: (position) => `Микрофон ${position}`,
  audiooutput: (position) => `Устройство вывода ${position}`,
});

/**
 * Refills `select` with the devices of `kind` in their enumeration order and keeps the choice.
 * @param {HTMLSelectElement} select
 * @param {MediaDeviceInfo[]} devices everything enumerateDevices() gave
 * @param {'audioinput'|'audiooutput'} kind
 */
export function fillDeviceSelect(select, devices, kind) {
  if (!select) return;
  const remembered = select.value || select.dataset?.saved || '';
  const doc = select.ownerDocument;
  const options = devices
    .filter((device) => device?.kind === kind)
    .map((device, index) => {
      const option = doc.createElement('option');
      option.value = String(device.deviceId ?? '');
      option.textContent = device.label || KINDS[kind](index + 1);
      return option;
    });
  select.replaceChildren(...options);
  if (remembered && options.some((option) => option.value === remembered)) select.value = remembered;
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
