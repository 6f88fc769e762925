// The settings window's notification-sound section on the real markup: each change stored at once,
// previews only where sounds can play.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadIndexPage } from './page-fixture.mjs';
import { buildUi, createInitialState } from '../../core/shared.js';
import { initNotificationSettings } from '../../settings/notifications-page.js';

function setup({ canPlay = true, without = '' } = {}) {
  const window = loadIndexPage();
  const ui = buildUi(window.document);
  const state = createInitialState({});
  const events = [];
  const bindings = {
    state, ui,
    saveSettings: () => events.push('save'),
    setSetting: (name, value) => { state[name] = value; },
    playSound: (kind, force) => events.push(`play ${kind} ${force}`),
    canPlaySound: () => canPlay,
    previewMessageNotification: () => events.push('message preview'),
  };
  delete bindings[without];
  const page = initNotificationSettings(bindings);
  const fire = (el, type) => el.dispatchEvent(new window.Event(type));
  return { ui, state, page, events, fire };
}

test('a chosen pack, the volume and the switches are stored at once; pack and volume play a preview', () => {
  const t = setup();
  t.page.renderNotificationSettings();
  assert.equal(t.ui.previewJoinSound.parentElement.hidden, false);
  const packs = [...t.ui.soundPackGrid.querySelectorAll('[data-sound-pack]')];
  assert.deepEqual(packs.map((p) => p.getAttribute('aria-pressed')), ['true', 'false', 'false']);
  packs[2].click();
  assert.equal(t.state.notificationSoundSet, 'crystal');
  assert.deepEqual(packs.map((p) => p.getAttribute('aria-pressed')), ['false', 'false', 'true']);

  t.ui.notificationVolume.value = '30';
  t.fire(t.ui.notificationVolume, 'input');
  t.fire(t.ui.notificationVolume, 'change');
  assert.equal(t.state.notificationVolume, 0.3);
  assert.equal(t.ui.notificationVolumeValue.textContent, '30%');

  t.ui.notificationLeaveEnabled.checked = false;
  t.fire(t.ui.notificationLeaveEnabled, 'change');
  assert.equal(t.state.notificationLeaveEnabled, false);
  t.ui.previewLostSound.click();
  t.ui.previewMessageNotification.click();
  assert.deepEqual(t.events, ['save', 'play join true', 'save', 'play join true', 'save', 'play session-lost true', 'message preview']);
});

test('without sounds the previews are hidden and play nothing', () => {
  const t = setup({ canPlay: false });
  t.page.renderNotificationSettings();
  assert.equal(t.ui.previewJoinSound.parentElement.hidden, true);
  t.ui.previewJoinSound.click();
  t.ui.soundPackGrid.querySelector('[data-sound-pack="minimal"]').click();
  assert.deepEqual(t.events, ['save']);
});

test('a missing binding stops the start with its name', () => {
  for (const name of ['state', 'ui', 'saveSettings', 'playSound', 'canPlaySound', 'previewMessageNotification']) {
    assert.throws(() => setup({ without: name }), { name: 'TypeError', message: `Murmelo notification settings needs ${name}` }, name);
  }
});
