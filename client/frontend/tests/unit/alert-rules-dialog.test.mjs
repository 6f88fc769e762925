import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadIndexPage } from './page-fixture.mjs';
import { buildUi, createInitialState } from '../../core/shared.js';
import { initNotificationRules } from '../../alerts/rules-dialog.js';

function setup(without = '') {
  const win = loadIndexPage();
  const ui = buildUi(win.document);
  const state = createInitialState({});
  state.account = { ...state.account, id: 7 };
  state.social.friends = [{ id: 5, nickname: 'Боб' }];
  state.social.guilds = [{ id: 1, name: 'Клуб', channels: [{ id: 42, kind: 'text', name: 'общий' }] }];
  const calls = { saves: 0, renders: 0, toasts: [] };
  const bindings = {
    state, ui,
    saveSettings: () => { calls.saves += 1; },
    renderSocial: () => { calls.renders += 1; },
    toast: (text) => calls.toasts.push(text),
  };
  delete bindings[without];
  const rules = initNotificationRules(bindings);
  const options = () => [...ui.notificationRuleMode.options].map((o) => o.textContent);
  const choose = (mode) => {
    ui.notificationRuleMode.value = mode;
    ui.notificationRuleMode.dispatchEvent(new win.Event('change'));
  };
  return { win, ui, state, calls, rules, options, choose };
}

test('bells show the effective mode of the open conversation and the active guild', () => {
  const { ui, state, rules } = setup();
  rules.renderNotificationRuleButtons();
  assert.equal(ui.guildNotificationBtn.hidden, true, 'no active guild');
  assert.equal(ui.chatNotificationBtn.hidden, true, 'no open conversation');

  state.activeGuildId = 1;
  state.activeChat = { kind: 'guild-text', id: 42, name: 'общий', guildId: 1 };
  state.notificationRules.set('7:guild:1', { mode: 'mentions', desktop: true, sound: true });
  rules.renderNotificationRuleButtons();
  assert.deepEqual([ui.guildNotificationBtn.textContent, ui.guildNotificationBtn.title], ['＠', 'Уведомления сервера: Только упоминания']);
  assert.deepEqual([ui.chatNotificationBtn.textContent, ui.chatNotificationBtn.title],
    ['＠', 'Уведомления канала: как на сервере (Только упоминания)']);

  state.notificationRules.set('7:channel:42', { mode: 'mute', desktop: true, sound: true });
  rules.renderNotificationRuleButtons();
  assert.deepEqual([ui.chatNotificationBtn.textContent, ui.chatNotificationBtn.title], ['🔕', 'Уведомления канала: Без уведомлений']);

  state.activeChat = { kind: 'dm', id: 5, name: 'Боб' };
  rules.renderNotificationRuleButtons();
  assert.deepEqual([ui.chatNotificationBtn.textContent, ui.chatNotificationBtn.title], ['🔔', 'Уведомления чата: Все сообщения']);
});

test('a channel dialog offers inherit, disables the switches for it and names the guild rule', () => {
  const { ui, state, calls, options, choose } = setup();
  state.activeChat = { kind: 'guild-text', id: 42, name: 'общий', guildId: 1 };
  state.notificationRules.set('7:guild:1', { mode: 'mute', desktop: false, sound: true });
  ui.chatNotificationBtn.click();
  assert.equal(ui.notificationRuleModal.hidden, false);
  assert.equal(ui.notificationRuleTitle.textContent, 'Уведомления канала');
  assert.equal(ui.notificationRuleTarget.textContent, 'Клуб · #общий');
  assert.deepEqual(options(), ['Как на сервере', 'Все сообщения', 'Только упоминания', 'Без уведомлений']);
  assert.equal(ui.notificationRuleMode.value, 'inherit');
  assert.equal(ui.notificationRuleDesktop.checked, false, 'the effective rule shows when none is stored');
  assert.equal(ui.notificationRuleDesktop.disabled, true);
  assert.equal(ui.notificationRuleHint.textContent, 'Канал использует правило сервера: «Без уведомлений».');

  choose('all');
  assert.equal(ui.notificationRuleDesktop.disabled, false);
  assert.equal(ui.notificationRuleHint.textContent, 'Это правило перекрывает настройки уведомлений сервера только для данного текстового канала.');
  ui.notificationRuleDesktop.checked = true;
  ui.saveNotificationRuleBtn.click();
  assert.deepEqual(state.notificationRules.get('7:channel:42'), { mode: 'all', desktop: true, sound: true });
  assert.equal(ui.notificationRuleModal.hidden, true);
  assert.equal(state.notificationRuleTarget, null);
  assert.deepEqual([calls.saves, calls.toasts], [1, ['Настройки уведомлений сохранены']]);

  ui.chatNotificationBtn.click();
  choose('inherit');
  ui.saveNotificationRuleBtn.click();
  assert.equal(state.notificationRules.has('7:channel:42'), false, 'saving inherit deletes the channel rule');
});

test('direct-conversation and guild dialogs: no inherit, reset restores the default, cancel changes nothing', () => {
  const { ui, state, calls, options, choose } = setup();
  state.activeChat = { kind: 'dm', id: 5, name: 'Боб' };
  ui.chatNotificationBtn.click();
  assert.equal(ui.notificationRuleTitle.textContent, 'Уведомления чата');
  assert.equal(ui.notificationRuleTarget.textContent, 'Боб');
  assert.deepEqual(options(), ['Все сообщения', 'Только упоминания', 'Без уведомлений']);
  assert.equal(ui.notificationRuleHint.textContent, 'Правило действует только на этом устройстве и для текущего аккаунта.');
  choose('mute');
  ui.notificationRuleSound.checked = false;
  ui.cancelNotificationRuleBtn.click();
  assert.equal(state.notificationRules.size, 0);
  assert.equal(calls.saves, 0);

  ui.chatNotificationBtn.click();
  choose('mute');
  ui.saveNotificationRuleBtn.click();
  assert.deepEqual(state.notificationRules.get('7:dm:5'), { mode: 'mute', desktop: true, sound: true });
  ui.chatNotificationBtn.click();
  assert.equal(ui.notificationRuleMode.value, 'mute');
  ui.resetNotificationRuleBtn.click();
  assert.equal(state.notificationRules.has('7:dm:5'), false);
  assert.equal(calls.toasts.at(-1), 'Восстановлены стандартные уведомления');

  state.activeGuildId = 1;
  ui.guildNotificationBtn.click();
  assert.equal(ui.notificationRuleTitle.textContent, 'Уведомления сервера');
  assert.equal(ui.notificationRuleTarget.textContent, 'Клуб');
  ui.saveNotificationRuleBtn.click();
  assert.deepEqual(state.notificationRules.get('7:guild:1'), { mode: 'all', desktop: true, sound: true });
});

test('a missing binding stops the start with its name', () => {
  for (const name of ['state', 'ui', 'saveSettings', 'renderSocial', 'toast']) {
    assert.throws(() => setup(name), { name: 'TypeError', message: `Murmelo notification rules needs ${name}` }, name);
  }
});
