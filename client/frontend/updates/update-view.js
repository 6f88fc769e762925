// What the update module draws: the settings window's updates page, the update dialog and its
// progress area. Reads the update fields of `state`; writes only the document.

import { APP_VERSION } from '../version.js';
import { idleProgress } from './update-progress-model.js';

const DEFAULT_STATUS = 'Готово к проверке';
const DEFAULT_NOTES = 'В новой версии есть исправления и улучшения.';

function setText(el, text) {
  if (el) el.textContent = text;
}

function renderSettingsPage(state, ui) {
  const busy = state.updateChecking || state.updateInstalling;
  setText(ui.settingsAppVersion, state.appVersion || APP_VERSION);
  setText(ui.settingsUpdateStatus, state.updateStatus || DEFAULT_STATUS);
  if (ui.autoCheckUpdates) ui.autoCheckUpdates.checked = Boolean(state.autoCheckUpdates);
  if (ui.checkUpdatesBtn) {
    ui.checkUpdatesBtn.disabled = busy;
    ui.checkUpdatesBtn.textContent = state.updateChecking ? 'Проверяю…' : 'Проверить обновления';
  }
  const install = ui.settingsInstallUpdateBtn;
  if (install) {
    install.hidden = !state.availableUpdate;
    install.disabled = state.updateInstalling;
    install.textContent = state.availableUpdate?.version ? `Обновить до ${state.availableUpdate.version}` : 'Обновить';
  }
}

function paintProgress(ui, progress, { shown }) {
  if (ui.updateProgressWrap) {
    ui.updateProgressWrap.hidden = !shown;
    ui.updateProgressWrap.classList.toggle('indeterminate', progress.indeterminate);
  }
  setText(ui.updateProgressText, progress.text);
  setText(ui.updateProgressPercent, progress.percent);
  if (ui.updateProgressBar) ui.updateProgressBar.style.width = `${progress.bar}%`;
}

function showDialog(state, ui) {
  const update = state.availableUpdate;
  if (!update || !ui.updateModal) return;
  const installing = state.updateInstalling;
  setText(ui.updateModalVersion, update.version || 'новая');
  const notes = typeof update.notes === 'string' ? update.notes.trim() : '';
  setText(ui.updateModalNotes, notes || DEFAULT_NOTES);
  if (ui.updateProgressWrap) ui.updateProgressWrap.hidden = !installing;
  if (ui.laterUpdateBtn) ui.laterUpdateBtn.disabled = installing;
  if (ui.installUpdateBtn) {
    ui.installUpdateBtn.disabled = installing;
    ui.installUpdateBtn.textContent = installing ? 'Установка…' : 'Обновить сейчас';
  }
  ui.updateModal.hidden = false;
}

/** The update module's drawing functions over `state` and the element map `ui`. */
export function createUpdateView({ state, ui }) {
  return {
    renderUpdaterSettings: () => renderSettingsPage(state, ui),
    paintProgress: (progress, options) => paintProgress(ui, progress, options),
    resetUpdateProgress: () => paintProgress(ui, idleProgress(), { shown: false }),
    // Only with a known update.
    openUpdateModal: () => showDialog(state, ui),
    // Never while installing: the program is about to be replaced.
    closeUpdateModal: () => {
      if (!state.updateInstalling && ui.updateModal) ui.updateModal.hidden = true;
    },
  };
}
