// The chosen microphone and output in an engine that gives the same devices new ids on every page load,
// as the desktop host's does: after a reload the settings still show them and voice opens that microphone.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { buildVoiceGuild, openVoicePreview, waitForJoined } from '../support/voice.mjs';
import { startStack, signInPage, waitForApp, serverMissing } from './page-session.mjs';

// Init script: each page load issues its own ids for the devices, and maps them back where the page hands
// one to the engine (capture constraints, output choice). Ids of an earlier load reach the engine as they
// are, and name nothing there. Every capture is kept in `window.__captures`.
function reissueDeviceIds() {
  const devices = navigator.mediaDevices;
  const load = Math.random().toString(16).slice(2, 10);
  const engineIds = new Map();
  const issue = (ownId) => {
    if (!ownId || ownId === 'default' || ownId === 'communications') return ownId;
    const id = `${load}-${ownId}`;
    engineIds.set(id, ownId);
    return id;
  };
  const engineId = (id) => engineIds.get(id) ?? id;
  const mapIds = (value) => {
    if (typeof value === 'string') return engineId(value);
    if (Array.isArray(value)) return value.map(mapIds);
    if (value && typeof value === 'object') return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, mapIds(v)]));
    return value;
  };
  window.__captures = [];

  const enumerate = devices.enumerateDevices.bind(devices);
  devices.enumerateDevices = async () => (await enumerate()).map((device) => {
    const issued = { kind: device.kind, label: device.label, groupId: device.groupId, deviceId: issue(device.deviceId) };
    return { ...issued, toJSON: () => issued };
  });
  const capture = devices.getUserMedia.bind(devices);
  devices.getUserMedia = async (constraints) => {
    const audio = constraints?.audio;
    const mapped = audio && typeof audio === 'object' && 'deviceId' in audio
      ? { ...constraints, audio: { ...audio, deviceId: mapIds(audio.deviceId) } }
      : constraints;
    const stream = await capture(mapped);
    window.__captures.push(stream);
    return stream;
  };
  const setSinkId = HTMLMediaElement.prototype.setSinkId;
  HTMLMediaElement.prototype.setSinkId = function setIssuedSinkId(id) { return setSinkId.call(this, engineId(id)); };
}

const storedSettings = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('murmeloSettings') || '{}'));

// What each device select shows: the device's id in this load and its label. Devices are compared by
// label across loads, since no id outlives its load (in the host's engine not even the engine's own).
const shownDevices = (page) => page.evaluate(() => Object.fromEntries(['inputDevice', 'outputDevice'].map((id) => {
  const select = document.getElementById(id);
  return [id, { id: select.value, label: select.selectedOptions[0]?.textContent }];
})));

async function openVoiceSettings(page) {
  await page.click('#mrRailSettings');
  await page.waitForSelector('#settingsModal:not([hidden])');
  await page.waitForFunction(() => ['inputDevice', 'outputDevice'].every((id) => document.getElementById(id).options.length > 2));
}

describe('the chosen devices under ids that change with every load', { skip: serverMissing }, () => {
  let stack;
  let setup;
  let page;

  before(async () => {
    stack = await startStack();
    setup = await buildVoiceGuild(stack.server, { count: 1, guildName: 'Мастерская', nicknames: ['Ира Микрофонова'] });
    ({ page } = await signInPage(stack, setup.users[0], { initScripts: [reissueDeviceIds] }));
  });
  after(async () => { await stack?.stop(); });

  test('the second microphone and an output, chosen in settings, are shown and used after a reload', async () => {
    await openVoiceSettings(page);
    await page.selectOption('#inputDevice', { index: 1 });
    await page.selectOption('#outputDevice', { index: 2 });
    const chosen = await shownDevices(page);
    assert.notEqual(chosen.inputDevice.id, 'default', JSON.stringify(chosen));
    const stored = await storedSettings(page);
    assert.deepEqual([stored.inputDevice, stored.outputDevice], [chosen.inputDevice.id, chosen.outputDevice.id]);
    await page.keyboard.press('Escape');

    await page.reload();
    await waitForApp(page);
    // The fixture holds: the ids this load gives are new.
    const ids = await page.evaluate(async () => (await navigator.mediaDevices.enumerateDevices()).map((d) => d.deviceId));
    assert.ok(!ids.includes(chosen.inputDevice.id) && !ids.includes(chosen.outputDevice.id), JSON.stringify(ids));

    // Joining voice, with the settings window not opened in this run, captures the chosen microphone.
    await openVoicePreview(page, 'Мастерская', 'Эфир');
    await page.click('#mrPreviewJoin');
    await waitForJoined(page, setup.open.id);
    // The join is answered before the microphone chain is up: wait for the live capture itself.
    const captured = await (await page.waitForFunction(() => {
      const labels = window.__captures.flatMap((stream) => stream.getAudioTracks())
        .filter((track) => track.readyState === 'live').map((track) => track.label);
      return labels.length ? labels : null;
    })).jsonValue();
    assert.deepEqual(captured, [chosen.inputDevice.label]);

    // The settings show the same devices under this load's ids, and the next save stores those ids.
    await openVoiceSettings(page);
    const shown = await shownDevices(page);
    for (const select of ['inputDevice', 'outputDevice']) {
      assert.equal(shown[select].label, chosen[select].label, select);
      assert.ok(ids.includes(shown[select].id), `${select}: this load's id`);
    }
    await page.selectOption('#noiseSuppressionMode', 'off');
    const saved = await storedSettings(page);
    assert.deepEqual(
      [saved.inputDevice, saved.inputDeviceLabel, saved.outputDevice, saved.outputDeviceLabel],
      [shown.inputDevice.id, chosen.inputDevice.label, shown.outputDevice.id, chosen.outputDevice.label],
    );
  });
});
