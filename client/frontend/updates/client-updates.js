// The client's own updates: the check and the installation through the host's fetch_update /
// install_update. The host does the network work and keeps the found update between the two steps;
// this module decides when to ask and shows every state (drawn by update-view.js). It owns the
// update fields of `state` except the stored switch, which the settings store holds.

import { requireBindings } from '../utils/bindings.js';
import { applyDownloadEvent, connectingProgress } from './update-progress-model.js';
import { createUpdateView } from './update-view.js';

const INSTALL_ERROR_TOAST_MS = 6000;

const NEEDS = Object.freeze({
  state: 'object', ui: 'object', toast: 'function', invokeHost: 'function', hasHostBridge: 'function',
  createHostChannel: 'function', hostAppVersion: 'function',
});

function errorText(error) {
  if (error instanceof Error) return error.message;
  return error == null ? 'неизвестная ошибка' : String(error);
}

// Only an object naming a version counts as an offered update.
function updateDescription(result) {
  if (!result || typeof result !== 'object' || typeof result.version !== 'string' || !result.version.trim()) return null;
  return result;
}

function settleCheck({ state, toast }, view, update, { silent, showModal }) {
  state.updateStatus = update ? `Доступна версия ${update.version}` : 'Установлена последняя версия';
  view.renderUpdaterSettings();
  if (update && showModal) view.openUpdateModal();
  if (!silent) toast(update ? `Доступно обновление ${update.version}` : 'У тебя уже последняя версия Murmelo');
  return update;
}

function failInstall({ state, toast }, view, error) {
  state.updateInstalling = false;
  state.updateStatus = 'Ошибка установки обновления';
  view.renderUpdaterSettings();
  view.resetUpdateProgress();
  view.openUpdateModal();
  toast(`${state.updateStatus}: ${errorText(error)}`, INSTALL_ERROR_TOAST_MS);
}

function createChecker(bindings, view) {
  const { state, toast } = bindings;
  /** Asks the host for a newer version; resolves with its description or null. Never retries. */
  return async function checkForClientUpdate({ silent = false, showModal = true } = {}) {
    if (state.updateChecking || state.updateInstalling) return state.availableUpdate;
    if (!bindings.hasHostBridge()) {
      state.updateStatus = 'Проверка доступна в установленном приложении';
      view.renderUpdaterSettings();
      if (!silent) toast(state.updateStatus);
      return null;
    }
    state.updateChecking = true;
    state.updateStatus = 'Проверяю обновления…';
    view.renderUpdaterSettings();
    try {
      state.availableUpdate = updateDescription(await bindings.invokeHost('fetch_update'));
      return settleCheck(bindings, view, state.availableUpdate, { silent, showModal });
    } catch (error) {
      state.updateStatus = 'Не удалось проверить обновления';
      view.renderUpdaterSettings();
      if (!silent) toast(`${state.updateStatus}: ${errorText(error)}`);
      return null;
    } finally {
      state.updateChecking = false;
      view.renderUpdaterSettings();
    }
  };
}

function createInstaller(bindings, view, checkForClientUpdate) {
  const { state, toast } = bindings;
  /** Downloads and installs the known update (checking first when none is known). */
  return async function installClientUpdate() {
    if (state.updateInstalling) return;
    if (!state.availableUpdate && !(await checkForClientUpdate({ silent: false, showModal: true }))) return;
    // A second call may have started the installation while the check ran.
    if (state.updateInstalling) return;
    let progress = connectingProgress();
    const channel = bindings.hasHostBridge()
      ? bindings.createHostChannel((message) => {
        progress = applyDownloadEvent(progress, message);
        view.paintProgress(progress, { shown: true });
      })
      : null;
    if (!channel) {
      toast('Updater недоступен в этой сборке');
      return;
    }
    state.updateInstalling = true;
    state.updateStatus = `Устанавливаю ${state.availableUpdate.version}…`;
    view.renderUpdaterSettings();
    view.openUpdateModal();
    view.paintProgress(progress, { shown: true });
    try {
      await bindings.invokeHost('install_update', { onEvent: channel });
      // Success: the program normally ends before this point; nothing changes here.
    } catch (error) {
      failInstall(bindings, view, error);
    }
  };
}

/** Starts the update module; returns its functions. */
export function initClientUpdates(bindings) {
  requireBindings('updates', bindings, NEEDS);
  const { state } = bindings;
  const view = createUpdateView(bindings);
  const checkForClientUpdate = createChecker(bindings, view);

  async function refreshAppVersion() {
    try {
      const version = await bindings.hostAppVersion();
      if (version) state.appVersion = version;
    } catch {
      // The packaged version stays shown.
    }
    view.renderUpdaterSettings();
  }

  return {
    renderUpdaterSettings: view.renderUpdaterSettings,
    refreshAppVersion,
    openUpdateModal: view.openUpdateModal,
    closeUpdateModal: view.closeUpdateModal,
    resetUpdateProgress: view.resetUpdateProgress,
    checkForClientUpdate,
    installClientUpdate: createInstaller(bindings, view, checkForClientUpdate),
  };
}
