import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createVoiceControls } from '../../voice/controls.js';
import { loadIndexPage } from './page-fixture.mjs';
import { assertNamesMissing, fakeStream, fakeTrack, withoutEach } from './voice-fixture.mjs';

function setup(fields = {}) {
  const window = loadIndexPage();
  const byId = (id) => window.document.getElementById(id);
  const ui = Object.fromEntries(['muteBtn', 'muteText', 'deafenBtn', 'deafenText', 'pttBtn', 'pttText'].map((id) => [id, byId(id)]));
  for (const name of ['muteBtn', 'deafenBtn', 'pttBtn']) ui[name].disabled = false;
  const track = fakeTrack();
  const state = { muted: false, deafened: false, ptt: false, pttPressed: false, localStream: fakeStream([track]), ...fields };
  const env = { ui, state, track, deafens: [], pttRequests: [] };
  env.bindings = {
    state, ui,
    applyDeafen: (on) => env.deafens.push(on),
    setPttEnabled: (on) => { env.pttRequests.push(on); state.ptt = on; state.pttPressed = false; env.controls.updatePttState(); },
    refreshIcons() {},
  };
  env.controls = createVoiceControls(env.bindings);
  return env;
}

test('the sent track and the mute button follow mute and push-to-talk', () => {
  const cases = [
    // state, track on, text, label, class
    [{}, true, 'Микрофон', 'Выключить микрофон', 'active'],
    [{ muted: true }, false, 'Микрофон выкл.', 'Включить микрофон', 'media-off'],
    [{ ptt: true }, false, 'Управляет PTT', 'Микрофон выключен до нажатия Push-to-Talk', 'media-off'],
    [{ ptt: true, pttPressed: true, muted: true }, true, 'Управляет PTT', 'Микрофон активен по Push-to-Talk', 'active'],
  ];
  for (const [fields, on, text, label, className] of cases) {
    const { controls, ui, track } = setup(fields);
    controls.updateMicState();
    const name = JSON.stringify(fields);
    assert.equal(track.enabled, on, name);
    assert.equal(ui.muteText.textContent, text, name);
    assert.equal(ui.muteBtn.getAttribute('aria-label'), label, name);
    assert.ok(ui.muteBtn.classList.contains(className), name);
    assert.equal(ui.muteBtn.classList.contains(className === 'active' ? 'media-off' : 'active'), false, name);
  }
});

test('clicks: mute toggles only without push-to-talk; deafen reaches playback; push-to-talk flips the mode', () => {
  const env = setup();
  env.ui.muteBtn.click();
  assert.equal(env.track.enabled, false);
  env.ui.pttBtn.click();
  assert.deepEqual(env.pttRequests, [true]);
  assert.equal(env.ui.pttText.textContent, 'PTT вкл.');
  assert.equal(env.ui.pttBtn.getAttribute('aria-label'), 'Выключить Push-to-Talk');
  env.ui.muteBtn.click();
  assert.equal(env.state.muted, true, 'a click in push-to-talk mode changes nothing');
  env.ui.pttBtn.click();
  assert.equal(env.track.enabled, false, 'leaving push-to-talk restores the muted state');
  assert.equal(env.ui.pttText.textContent, 'PTT');
  env.ui.deafenBtn.click();
  assert.deepEqual(env.deafens, [true]);
  assert.equal(env.ui.deafenText.textContent, 'Звук выкл.');
  assert.ok(env.ui.deafenBtn.classList.contains('media-off'));
  assert.equal(env.ui.deafenBtn.getAttribute('aria-label'), 'Включить звук');
  env.ui.deafenBtn.click();
  assert.deepEqual(env.deafens, [true, false]);
  assert.ok(env.ui.deafenBtn.classList.contains('active'));
  assert.equal(env.track.enabled, false, 'deafen never touches the microphone');
});

test('the controls, made without a binding they need or with one of the wrong kind, throw naming exactly that one', () => {
  const full = setup().bindings;
  assertNamesMissing(assert, createVoiceControls, 'voice controls', withoutEach(full, { extra: [['ui', { ...full, ui: null }]] }));
});
