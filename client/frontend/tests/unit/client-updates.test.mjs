// The client's update module on the real markup with a fake host bridge: the check's outcomes and
// texts, the dialog, the download progress, and the installation's guards and failure path.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadIndexPage } from './page-fixture.mjs';
import { buildUi, createInitialState } from '../../core/shared.js';
import { initClientUpdates } from '../../updates/client-updates.js';
import { applyDownloadEvent, connectingProgress } from '../../updates/update-progress-model.js';

const OFFER = Object.freeze({ version: '0.10.0', currentVersion: '0.10.0-beta.8', notes: '  Быстрее звонки  ' });

// A host whose commands answer from `answers` (a value, an Error to reject with, or a function that
// gets the arguments); every call is recorded. `pending` keeps install_update unanswered.
function fakeHost({ answers = {}, bridge = true, channels = true } = {}) {
  const calls = [];
  const host = {
    calls,
    channel: null,
    hasHostBridge: () => bridge,
    createHostChannel: (onMessage) => {
      if (!channels) return null;
      host.channel = { send: onMessage };
      return host.channel;
    },
    hostAppVersion: async () => answers.version ?? null,
    invokeHost: async (command, args) => {
      calls.push(command);
      const answer = answers[command];
      const value = typeof answer === 'function' ? answer(args) : answer;
      if (value instanceof Error) throw value;
      return value ?? null;
    },
  };
  return host;
}

function setup(hostOptions) {
  const window = loadIndexPage();
  const ui = buildUi(window.document);
  const state = createInitialState({});
  const toasts = [];
  const host = fakeHost(hostOptions);
  const updates = initClientUpdates({
    state, ui, toast: (text, ms) => toasts.push(ms ? `${text} (${ms})` : text),
    invokeHost: host.invokeHost, hasHostBridge: host.hasHostBridge, createHostChannel: host.createHostChannel,
    hostAppVersion: host.hostAppVersion,
  });
  const progress = () => ({
    shown: !ui.updateProgressWrap.hidden,
    indeterminate: ui.updateProgressWrap.classList.contains('indeterminate'),
    text: ui.updateProgressText.textContent,
    percent: ui.updateProgressPercent.textContent,
    bar: ui.updateProgressBar.style.width,
  });
  return { ui, state, toasts, host, updates, progress };
}

test('a check ends in the status, the toast and the dialog its outcome asks for', async () => {
  const cases = [
    { name: 'nothing newer', answers: { fetch_update: null }, options: {},
      expect: { result: null, status: 'Установлена последняя версия', toasts: ['У тебя уже последняя версия Murmelo'], dialog: false } },
    { name: 'nothing newer, silently', answers: { fetch_update: null }, options: { silent: true },
      expect: { result: null, status: 'Установлена последняя версия', toasts: [], dialog: false } },
    { name: 'an update', answers: { fetch_update: OFFER }, options: {},
      expect: { result: OFFER, status: 'Доступна версия 0.10.0', toasts: ['Доступно обновление 0.10.0'], dialog: true } },
    { name: 'an update at start: silent, with the dialog', answers: { fetch_update: OFFER }, options: { silent: true, showModal: true },
      expect: { result: OFFER, status: 'Доступна версия 0.10.0', toasts: [], dialog: true } },
    { name: 'an update without the dialog', answers: { fetch_update: OFFER }, options: { showModal: false },
      expect: { result: OFFER, status: 'Доступна версия 0.10.0', toasts: ['Доступно обновление 0.10.0'], dialog: false } },
    { name: 'a failure', answers: { fetch_update: new Error('Download request failed with status: 503') }, options: {},
      expect: { result: null, status: 'Не удалось проверить обновления',
        toasts: ['Не удалось проверить обновления: Download request failed with status: 503'], dialog: false } },
    { name: 'a silent failure', answers: { fetch_update: new Error('нет сети') }, options: { silent: true },
      expect: { result: null, status: 'Не удалось проверить обновления', toasts: [], dialog: false } },
    { name: 'no host', bridge: false, options: {},
      expect: { result: null, status: 'Проверка доступна в установленном приложении',
        toasts: ['Проверка доступна в установленном приложении'], dialog: false } },
  ];
  for (const c of cases) {
    const t = setup({ answers: c.answers, bridge: c.bridge ?? true });
    const result = await t.updates.checkForClientUpdate(c.options);
    assert.deepEqual({
      result, status: t.state.updateStatus, toasts: t.toasts, dialog: !t.ui.updateModal.hidden,
    }, c.expect, c.name);
    assert.equal(t.ui.settingsUpdateStatus.textContent, c.expect.status, c.name);
    assert.equal(t.state.updateChecking, false, c.name);
    assert.deepEqual(t.host.calls, c.bridge === false ? [] : ['fetch_update'], `${c.name}: asked once, never again`);
  }
});

test('the dialog shows the offer, and the settings page follows the check', async () => {
  let answer;
  const t = setup({ answers: { fetch_update: () => new Promise((resolve) => { answer = resolve; }) } });
  const checking = t.updates.checkForClientUpdate();
  assert.deepEqual([t.ui.checkUpdatesBtn.textContent, t.ui.checkUpdatesBtn.disabled], ['Проверяю…', true]);
  assert.equal(await t.updates.checkForClientUpdate(), null, 'a second check while one runs answers at once');
  answer(OFFER);
  await checking;
  assert.deepEqual(t.host.calls, ['fetch_update']);
  assert.deepEqual([t.ui.checkUpdatesBtn.textContent, t.ui.checkUpdatesBtn.disabled], ['Проверить обновления', false]);
  assert.deepEqual([t.ui.settingsInstallUpdateBtn.hidden, t.ui.settingsInstallUpdateBtn.textContent], [false, 'Обновить до 0.10.0']);
  assert.equal(t.ui.updateModalVersion.textContent, '0.10.0');
  assert.equal(t.ui.updateModalNotes.textContent, 'Быстрее звонки');
  assert.deepEqual([t.ui.installUpdateBtn.textContent, t.ui.installUpdateBtn.disabled, t.ui.laterUpdateBtn.disabled],
    ['Обновить сейчас', false, false]);
  assert.equal(t.ui.updateProgressWrap.hidden, true);
  t.updates.closeUpdateModal();
  assert.equal(t.ui.updateModal.hidden, true);

  t.state.availableUpdate = { version: '0.11.0', notes: '   ' };
  t.updates.openUpdateModal();
  assert.equal(t.ui.updateModalNotes.textContent, 'В новой версии есть исправления и улучшения.');
});

test('the progress follows the download events; without a length it stays indeterminate until the end', () => {
  const run = (events) => events.reduce(applyDownloadEvent, connectingProgress());
  const view = ({ indeterminate, text, percent, bar }) => ({ indeterminate, text, percent, bar });
  const cases = [
    { name: 'connecting', events: [],
      expect: { indeterminate: true, text: 'Подключаюсь к серверу обновлений…', percent: '', bar: 0 } },
    { name: 'a known length', events: [{ event: 'Started', data: { contentLength: 300 } }, { event: 'Progress', data: { chunkLength: 100 } }],
      expect: { indeterminate: false, text: 'Скачиваю обновление…', percent: '33%', bar: 33 } },
    { name: 'rounded, then clamped', events: [{ event: 'Started', data: { contentLength: 200 } }, { event: 'Progress', data: { chunkLength: 133 } },
      { event: 'Progress', data: { chunkLength: 400 } }],
    expect: { indeterminate: false, text: 'Скачиваю обновление…', percent: '100%', bar: 100 } },
    { name: 'no length', events: [{ event: 'Started', data: { contentLength: null } }, { event: 'Progress', data: { chunkLength: 100 } }],
      expect: { indeterminate: true, text: 'Скачиваю обновление…', percent: '', bar: 0 } },
    { name: 'no length, finished', events: [{ event: 'Started', data: {} }, { event: 'Progress', data: { chunkLength: 9 } }, { event: 'Finished' }],
      expect: { indeterminate: false, text: 'Проверяю подпись и запускаю установку…', percent: '100%', bar: 100 } },
    { name: 'messages without a known event', events: [{ data: { contentLength: 5 } }, { event: 'Other' }, null, 'Finished'],
      expect: { indeterminate: true, text: 'Подключаюсь к серверу обновлений…', percent: '', bar: 0 } },
    { name: 'a second Started counts from zero', events: [{ event: 'Started', data: { contentLength: 100 } }, { event: 'Progress', data: { chunkLength: 90 } },
      { event: 'Started', data: { contentLength: 100 } }, { event: 'Progress', data: { chunkLength: 10 } }],
    expect: { indeterminate: false, text: 'Скачиваю обновление…', percent: '10%', bar: 10 } },
  ];
  for (const c of cases) assert.deepEqual(view(run(c.events)), c.expect, c.name);
});

test('installing: one installation for two clicks, progress on screen, the dialog held open', async () => {
  let installArgs = null;
  const t = setup({ answers: { fetch_update: OFFER, install_update: (args) => { installArgs = args; return new Promise(() => {}); } } });
  await t.updates.checkForClientUpdate({ silent: true });
  t.updates.installClientUpdate();
  t.updates.installClientUpdate();
  await Promise.resolve();
  assert.deepEqual(t.host.calls, ['fetch_update', 'install_update']);
  assert.equal(installArgs.onEvent, t.host.channel, 'the channel goes with the command');
  assert.equal(t.state.updateStatus, 'Устанавливаю 0.10.0…');
  assert.deepEqual(t.progress(), { shown: true, indeterminate: true, text: 'Подключаюсь к серверу обновлений…', percent: '', bar: '0%' });
  assert.deepEqual([t.ui.installUpdateBtn.textContent, t.ui.installUpdateBtn.disabled, t.ui.laterUpdateBtn.disabled], ['Установка…', true, true]);
  assert.equal(t.ui.settingsInstallUpdateBtn.disabled, true);

  t.host.channel.send({ event: 'Started', data: { contentLength: 1000 } });
  t.host.channel.send({ event: 'Progress', data: { chunkLength: 250 } });
  assert.deepEqual(t.progress(), { shown: true, indeterminate: false, text: 'Скачиваю обновление…', percent: '25%', bar: '25%' });
  t.host.channel.send({ event: 'Finished' });
  assert.deepEqual(t.progress(), { shown: true, indeterminate: false, text: 'Проверяю подпись и запускаю установку…', percent: '100%', bar: '100%' });

  t.updates.closeUpdateModal();
  assert.equal(t.ui.updateModal.hidden, false, 'Escape, the backdrop and "Позже" cannot close it while installing');
  assert.equal(await t.updates.checkForClientUpdate(), t.state.availableUpdate, 'no check during an installation');
  assert.deepEqual(t.host.calls, ['fetch_update', 'install_update']);
});

test('a failed installation resets the progress, reopens the dialog ready again and shows the host text', async () => {
  const t = setup({ answers: { fetch_update: OFFER, install_update: new Error('Подпись пакета обновления не совпадает') } });
  await t.updates.checkForClientUpdate({ silent: true });
  t.ui.updateModal.hidden = true;
  await t.updates.installClientUpdate();
  assert.equal(t.state.updateInstalling, false);
  assert.equal(t.state.updateStatus, 'Ошибка установки обновления');
  assert.deepEqual(t.progress(), { shown: false, indeterminate: false, text: 'Подготовка обновления…', percent: '', bar: '0%' });
  assert.equal(t.ui.updateModal.hidden, false);
  assert.deepEqual([t.ui.installUpdateBtn.textContent, t.ui.installUpdateBtn.disabled], ['Обновить сейчас', false]);
  assert.deepEqual(t.toasts, ['Ошибка установки обновления: Подпись пакета обновления не совпадает (6000)']);
  // The known update stays; the next attempt goes straight to the host, which then says nothing is prepared.
  await t.updates.installClientUpdate();
  assert.deepEqual(t.host.calls, ['fetch_update', 'install_update', 'install_update']);
});

test('an installation without a known update checks first and stops when nothing is found', async () => {
  const none = setup({ answers: { fetch_update: null } });
  await none.updates.installClientUpdate();
  assert.deepEqual(none.host.calls, ['fetch_update']);
  assert.deepEqual(none.toasts, ['У тебя уже последняя версия Murmelo']);

  const found = setup({ answers: { fetch_update: OFFER, install_update: () => new Promise(() => {}) } });
  found.updates.installClientUpdate();
  await new Promise((resolve) => setTimeout(resolve, 0));
  assert.deepEqual(found.host.calls, ['fetch_update', 'install_update']);
  assert.equal(found.state.updateInstalling, true);

  const noChannels = setup({ answers: { fetch_update: OFFER }, channels: false });
  await noChannels.updates.installClientUpdate();
  assert.deepEqual(noChannels.host.calls, ['fetch_update']);
  assert.equal(noChannels.state.updateInstalling, false);
  assert.equal(noChannels.toasts.at(-1), 'Updater недоступен в этой сборке');
});

test('the version comes from the host when it answers, and the settings page shows it', async () => {
  const t = setup({ answers: { version: '0.10.0-beta.8+build' } });
  await t.updates.refreshAppVersion();
  assert.equal(t.ui.settingsAppVersion.textContent, '0.10.0-beta.8+build');
  t.state.autoCheckUpdates = false;
  t.updates.renderUpdaterSettings();
  assert.equal(t.ui.autoCheckUpdates.checked, false);
  assert.deepEqual([t.ui.settingsInstallUpdateBtn.hidden, t.ui.settingsUpdateStatus.textContent], [true, 'Готово к проверке']);
});
