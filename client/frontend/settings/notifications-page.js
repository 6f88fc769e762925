// The settings window's notification-sound section: the sound-pack grid, the volume and the three
// switches. Each change is stored at once. The previews appear only once the page can play sounds.

import { createElement } from '../utils/dom.js';

export const SOUND_PACKS = Object.freeze([
  Object.freeze({ key: 'soft', name: 'Soft', line: 'Тёплые мягкие сигналы', note: 'спокойный, универсальный' }),
  Object.freeze({ key: 'minimal', name: 'Minimal', line: 'Очень короткие сигналы', note: 'почти не отвлекает' }),
  Object.freeze({ key: 'crystal', name: 'Crystal', line: 'Лёгкий стеклянный оттенок', note: 'чуть выразительнее' }),
]);

// Each switch's element id is also the state field it sets.
const SWITCHES = Object.freeze(['notificationJoinEnabled', 'notificationLeaveEnabled', 'notificationLostEnabled']);

/** The percentage a stored volume fraction shows as. */
export function volumePercent(fraction) {
  const n = Number(fraction);
  return Math.round((Number.isFinite(n) ? Math.min(1, Math.max(0, n)) : 0.65) * 100);
}

// What initNotificationSettings needs; it throws naming the ones missing.
const NOTIFICATIONS_PAGE_BINDINGS = Object.freeze([
  'state', 'ui', 'saveSettings', 'setSetting', 'playSound', 'canPlaySound', 'previewMessageNotification',
]);

/**
 * @param {object} bindings
 * @param {object} bindings.state
 * @param {object} bindings.ui
 * @param {() => void} bindings.saveSettings
 * @param {(kind: string, force: boolean) => void} bindings.playSound
 * @param {() => boolean} bindings.canPlaySound false until the alert sounds exist: no previews then
 * @param {() => void} bindings.previewMessageNotification
 */
export function initNotificationSettings(bindings) {
  const missing = NOTIFICATIONS_PAGE_BINDINGS.filter((name) => bindings?.[name] === undefined);
  if (missing.length) throw new TypeError(`Murmelo notification settings needs ${missing.join(', ')}`);
  const { state, ui } = bindings;
  // A preview plays whatever the kind's switch says.
  const preview = (kind) => { if (bindings.canPlaySound()) bindings.playSound(kind, true); };

  function renderSoundPacks() {
    const grid = ui.soundPackGrid;
    if (!grid) return;
    const doc = grid.ownerDocument;
    if (!grid.children.length) {
      for (const pack of SOUND_PACKS) {
        grid.append(createElement(doc, 'button', { type: 'button', className: 'sound-pack-card', 'data-sound-pack': pack.key }, [
          createElement(doc, 'span', { className: 'sound-pack-name', text: pack.name }),
          createElement(doc, 'span', { className: 'sound-pack-line', text: pack.line }),
          createElement(doc, 'span', { className: 'sound-pack-note', text: pack.note }),
        ]));
      }
    }
    for (const card of grid.querySelectorAll('[data-sound-pack]')) {
      const chosen = card.getAttribute('data-sound-pack') === state.notificationSoundSet;
      card.classList.toggle('selected', chosen);
      card.setAttribute('aria-pressed', String(chosen));
    }
  }

  function renderNotificationSettings() {
    renderSoundPacks();
    const percent = volumePercent(state.notificationVolume);
    if (ui.notificationVolume) ui.notificationVolume.value = String(percent);
    if (ui.notificationVolumeValue) ui.notificationVolumeValue.textContent = `${percent}%`;
    for (const id of SWITCHES) {
      if (ui[id]) ui[id].checked = state[id] !== false;
    }
    const previews = ui.previewJoinSound?.parentElement;
    if (previews) previews.hidden = !bindings.canPlaySound();
  }

  ui.soundPackGrid?.addEventListener('click', (event) => {
    const key = event.target?.closest?.('[data-sound-pack]')?.getAttribute('data-sound-pack');
    if (!SOUND_PACKS.some((pack) => pack.key === key)) return;
    bindings.setSetting('notificationSoundSet', key);
    bindings.saveSettings();
    renderSoundPacks();
    preview('join');
  });
  ui.notificationVolume?.addEventListener('input', () => {
    const percent = Math.min(100, Math.max(0, Math.round(Number(ui.notificationVolume.value) || 0)));
    bindings.setSetting('notificationVolume', percent / 100);
    if (ui.notificationVolumeValue) ui.notificationVolumeValue.textContent = `${percent}%`;
    bindings.saveSettings();
  });
  ui.notificationVolume?.addEventListener('change', () => preview('join'));
  for (const id of SWITCHES) {
    ui[id]?.addEventListener('change', () => {
      bindings.setSetting(id, Boolean(ui[id].checked));
      bindings.saveSettings();
    });
  }
  ui.previewJoinSound?.addEventListener('click', () => preview('join'));
  ui.previewLeaveSound?.addEventListener('click', () => preview('leave'));
  ui.previewLostSound?.addEventListener('click', () => preview('session-lost'));
  ui.previewMessageNotification?.addEventListener('click', () => bindings.previewMessageNotification());

  return { renderNotificationSettings };
}
