import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { currentDeviceId, fillDeviceSelect, refreshDeviceSelects } from '../../audio/microphone-devices.js';
import { noiseSuppressionHint, noiseSuppressionReport, BROWSER_SUPPRESSION_REFUSED } from '../../audio/noise-suppression-texts.js';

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

  // The devices of a later page load, whose engine gave every device a new id.
  const RELOADED = [
    { kind: 'audioinput', deviceId: 'default', label: 'По умолчанию' },
    { kind: 'audioinput', deviceId: 'usb-2', label: 'USB' },
    { kind: 'audioinput', deviceId: 'headset-2a', label: 'Гарнитура' },
    { kind: 'audioinput', deviceId: 'headset-2b', label: 'Гарнитура' },
    { kind: 'audioinput', deviceId: 'nameless-2', label: '' },
    { kind: 'audiooutput', deviceId: 'dac-2', label: 'ЦАП' },
  ];
  const choices = [
    // saved id and label, the id they name now ('' when no device is theirs)
    ['the same id still present wins over an ambiguous label', { id: 'headset-2b', label: 'Гарнитура' }, 'headset-2b'],
    ['an id that changed finds its device by the label', { id: 'usb-1', label: 'USB' }, 'usb-2'],
    ['a label two devices share is not guessed', { id: 'headset-1', label: 'Гарнитура' }, ''],
    ['an empty label is not guessed, not even for a nameless device', { id: 'nameless-1', label: '' }, ''],
    ['a device that is gone matches nothing, not even an output of its name', { id: 'dac-1', label: 'ЦАП' }, ''],
  ];
  for (const [name, choice, expected] of choices) {
    test(`stored choice: ${name}`, async () => {
      const { inputDevice } = selects();
      inputDevice.dataset.saved = choice.id;
      inputDevice.dataset.savedLabel = choice.label;
      fillDeviceSelect(inputDevice, RELOADED, 'audioinput');
      assert.equal(inputDevice.value, expected || 'default', 'the settings list (the first device when none)');
      const mediaDevices = { enumerateDevices: async () => RELOADED };
      assert.equal(await currentDeviceId(mediaDevices, 'audioinput', choice), expected, 'the device voice opens');
    });
  }

  test('an enumeration that cannot judge the choice keeps its id', async () => {
    const choice = { id: 'usb-1', label: 'USB' };
    const cases = [
      ['fails', async () => { throw new Error('denied'); }],
      ['shows no ids before the permission', async () => RELOADED.map((device) => ({ ...device, deviceId: '', label: '' }))],
    ];
    for (const [name, enumerateDevices] of cases) {
      assert.equal(await currentDeviceId({ enumerateDevices }, 'audioinput', choice, { warn() {} }), 'usb-1', name);
    }
    assert.equal(await currentDeviceId({ enumerateDevices: async () => RELOADED }, 'audioinput', { id: '', label: 'USB' }), '',
      'the default device stays the default');
  });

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
