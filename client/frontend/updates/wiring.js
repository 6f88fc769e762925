// Starts the update module with the page's bindings, wires the settings page's and the dialog's
// controls, and provides closeUpdateModal (Escape and the backdrop close the dialog through it).

import { state, ui, toast } from '../core/shared.js';
import { operations, provideOperations } from '../core/operations.js';
import { saveSettings, setSetting } from '../core/settings-store.js';
import { createHostChannel, hasHostBridge, hostAppVersion, invokeHost } from '../utils/host.js';
import { initClientUpdates } from './client-updates.js';

let started = null;

function wireControls(updates) {
  ui.autoCheckUpdates?.addEventListener('change', () => {
    setSetting('autoCheckUpdates', Boolean(ui.autoCheckUpdates.checked));
    saveSettings();
    updates.renderUpdaterSettings();
  });
  ui.checkUpdatesBtn?.addEventListener('click', () => updates.checkForClientUpdate({ silent: false, showModal: true }));
  ui.settingsInstallUpdateBtn?.addEventListener('click', () => {
    operations.closeSettingsModal();
    updates.openUpdateModal();
  });
  ui.laterUpdateBtn?.addEventListener('click', () => updates.closeUpdateModal());
  ui.installUpdateBtn?.addEventListener('click', () => updates.installClientUpdate());
}

export function initUpdates() {
  if (started) return started;
  started = initClientUpdates({ state, ui, toast, invokeHost, hasHostBridge, createHostChannel, hostAppVersion });
  provideOperations({ closeUpdateModal: started.closeUpdateModal });
  wireControls(started);
  started.refreshAppVersion();
  return started;
}

/** The check at start: silent (failures only change the status line), and it may open the dialog. */
export function checkForUpdatesAtStart() {
  return initUpdates().checkForClientUpdate({ silent: true, showModal: true });
}
