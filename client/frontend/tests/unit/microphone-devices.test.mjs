import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { fillDeviceSelect, refreshDeviceSelects } from '../../microphone-devices.js';
import { noiseSuppressionHint, noiseSuppressionReport, BROWSER_SUPPRESSION_REFUSED } from '../../noise-suppression-texts.js';

const DEVICES = [
  { kind: 'audioinput', deviceId: 'default', label: 'По умолчанию' },
  { kind: 'videoinput', deviceId: 'cam', label: 'Камера' },
  { kind: 'audioinput', deviceId: 'usb', label: '' },
  { kind: 'audiooutput', deviceId: 'spk', label: '' },
  { kind: 'audiooutput', deviceId: 'hdmi', label: 'HDMI' },
];

function selects() {
  const { document } = new JSDOM('<select id="inputDevice"></select><select id="outputDevice"></select>').window;
  return { inputDevice: document.getElementById('inputDevice'), outputDevice: document.getElementById('outputDevice') };
}

const options = (select) => [...select.options].map((o) => [o.value, o.textContent]);

describe('device lists', () => {
  test('inputs and outputs in their order, unnamed ones numbered', async () => {
    const ui = selects();
    assert.equal(await refreshDeviceSelects(ui, { enumerateDevices: async () => DEVICES }), true);
    assert.deepEqual(options(ui.inputDevice), [['default', 'По умолчанию'], ['usb', 'Микрофон 2']]);
    assert.deepEqual(options(ui.outputDevice), [['spk', 'Устройство вывода 1'], ['hdmi', 'HDMI']]);
  });

  const cases = [
    // saved id on the select, current choice, devices present, expected value
    ['the saved id is chosen once the list has it', 'usb', null, DEVICES, 'usb'],
    ['a saved id that is not there leaves the first device', 'gone', null, DEVICES, 'default'],
    ['the current choice survives a refill', '', 'usb', DEVICES, 'usb'],
    ['the current choice outweighs the saved one', 'default', 'usb', DEVICES, 'usb'],
    ['a vanished device falls back to the first', '', 'usb', DEVICES.filter((d) => d.deviceId !== 'usb'), 'default'],
  ];
  for (const [name, saved, current, devices, expected] of cases) {
    test(name, () => {
      const { inputDevice } = selects();
      if (saved) inputDevice.dataset.saved = saved;
      if (current) {
        fillDeviceSelect(inputDevice, DEVICES, 'audioinput');
        inputDevice.value = current;
      }
      fillDeviceSelect(inputDevice, devices, 'audioinput');
      assert.equal(inputDevice.value, expected);
    });
  }

  test('a failing enumeration keeps the lists and only warns', async () => {
    const ui = selects();
    fillDeviceSelect(ui.inputDevice, DEVICES, 'audioinput');
    const warnings = [];
    const ok = await refreshDeviceSelects(ui, { enumerateDevices: async () => { throw new Error('denied'); } }, { warn: (...a) => warnings.push(a) });
    assert.deepEqual([ok, options(ui.inputDevice).length, warnings.length], [false, 2, 1]);
  });
});

describe('mode texts', () => {
  const cases = [
    ['standard', { noiseSuppression: false }, BROWSER_SUPPRESSION_REFUSED],
    ['standard', { noiseSuppression: true }, 'Стандартное WebRTC-шумоподавление'],
    ['standard', null, 'Стандартное WebRTC-шумоподавление'],
    ['strong', { noiseSuppression: false }, 'Сильное: WebRTC + шумовой порог'],
    ['off', { noiseSuppression: false }, 'Шумоподавление выключено'],
    ['nonsense', {}, 'Стандартное WebRTC-шумоподавление'],
    ['constructor', { noiseSuppression: false }, BROWSER_SUPPRESSION_REFUSED],
  ];
  for (const [mode, settings, expected] of cases) {
    test(`after switching to ${mode} with ${JSON.stringify(settings)}`, () => assert.equal(noiseSuppressionReport(mode, settings), expected));
  }

  test('each mode has its hint; an unknown one gets the standard hint', () => {
    assert.match(noiseSuppressionHint('extreme'), /около 48 мс/);
    assert.equal(noiseSuppressionHint('toString'), noiseSuppressionHint('standard'));
  });
});
