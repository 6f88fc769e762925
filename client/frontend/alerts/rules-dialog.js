// The bell buttons and the rule dialog: per-conversation alert rules, stored on this device for the
// signed-in account only.

import {
  RULE_MODES, STORED_MODES, effectiveNotificationRule, guildNotificationRule, notificationRuleKey, ruleBell, ruleLabel,
  storedNotificationRule,
} from './model.js';
import { findGuild, findGuildAndChannel } from '../community/model.js';
import { findFriendOrPartner } from '../core/social-model.js';

const TITLES = Object.freeze({ guild: 'Уведомления сервера', channel: 'Уведомления канала', dm: 'Уведомления чата' });
const CHANNEL_HINT = 'По умолчанию канал наследует настройки сервера.';
const OTHER_HINT = 'Правило действует только на этом устройстве и для текущего аккаунта.';
const OVERRIDE_HINT = 'Это правило перекрывает настройки уведомлений сервера только для данного текстового канала.';

// What initNotificationRules needs; it throws naming the ones missing.
const RULES_DIALOG_BINDINGS = Object.freeze(['state', 'ui', 'saveSettings', 'renderSocial', 'toast']);

/** The dialog's target for the open conversation, or null. */
export function chatRuleTarget(state) {
  const chat = state.activeChat || {};
  const id = Number(chat.id) || 0;
  if (!id) return null;
  if (chat.kind === 'dm') {
    const friend = findFriendOrPartner(state.social, id);
    return { kind: 'dm', id, guildId: 0, name: friend?.nickname || chat.name || 'Личный чат' };
  }
  if (chat.kind === 'guild-text') {
    const found = findGuildAndChannel(state.social, id);
    const guildId = Number(found?.guild?.id || chat.guildId) || 0;
    return {
      kind: 'channel', id, guildId,
      name: `${found?.guild?.name || 'Сервер'} · #${found?.channel?.name || chat.name || 'канал'}`,
    };
  }
  return null;
}

/** The dialog's target for the active guild, or null. */
export function guildRuleTarget(state) {
  const guild = findGuild(state.social, state.activeGuildId);
  if (!guild) return null;
  return { kind: 'guild', id: Number(guild.id), guildId: Number(guild.id), name: guild.name || 'Сервер' };
}

/** Bell glyph and title of the chat bell for a target, given the stored rules. */
export function chatBellView(rules, accountId, target) {
  const effective = effectiveNotificationRule(rules, accountId, target.kind, target.id, target.guildId);
  const bell = ruleBell(effective.mode);
  if (target.kind === 'dm') return { bell, title: `Уведомления чата: ${ruleLabel(effective.mode)}` };
  const own = storedNotificationRule(rules, accountId, 'channel', target.id);
  if (own && own.mode !== 'inherit') return { bell, title: `Уведомления канала: ${ruleLabel(own.mode)}` };
  return { bell, title: `Уведомления канала: как на сервере (${ruleLabel(effective.mode)})` };
}

// The stored rules: a Map, which the settings store keeps them as from the first load on.
function rulesOf(state) {
  return state.notificationRules;
}

const accountIdOf = (state) => Number(state.account?.id) || 0;

function setBell(button, view) {
  if (!button) return;
  button.hidden = !view;
  if (!view) return;
  button.textContent = view.bell;
  button.title = view.title;
  button.setAttribute('aria-label', view.title);
}

function renderRuleButtons(state, ui) {
  const guild = guildRuleTarget(state);
  const guildMode = guild && guildNotificationRule(rulesOf(state), accountIdOf(state), guild.id).mode;
  setBell(ui.guildNotificationBtn, guild && { bell: ruleBell(guildMode), title: `Уведомления сервера: ${ruleLabel(guildMode)}` });
  const chat = chatRuleTarget(state);
  setBell(ui.chatNotificationBtn, chat && chatBellView(rulesOf(state), accountIdOf(state), chat));
}

function selectedMode(ui) {
  return ui.notificationRuleMode?.value || 'all';
}

// A channel left to inherit takes the server's rule: its own switches are off and the hint names that rule.
function syncDialog(state, ui) {
  const target = state.notificationRuleTarget;
  if (!target) return;
  const inherit = target.kind === 'channel' && selectedMode(ui) === 'inherit';
  if (ui.notificationRuleDesktop) ui.notificationRuleDesktop.disabled = inherit;
  if (ui.notificationRuleSound) ui.notificationRuleSound.disabled = inherit;
  if (target.kind !== 'channel' || !ui.notificationRuleHint) return;
  ui.notificationRuleHint.textContent = inherit
    ? `Канал использует правило сервера: «${ruleLabel(guildNotificationRule(rulesOf(state), accountIdOf(state), target.guildId).mode)}».`
    : OVERRIDE_HINT;
}

function fillModes(select, channel) {
  if (!select) return;
  const doc = select.ownerDocument;
  const modes = channel ? ['inherit', ...STORED_MODES] : STORED_MODES;
  select.replaceChildren(...modes.map((mode) => {
    const option = doc.createElement('option');
    option.value = mode;
    option.textContent = RULE_MODES[mode].label;
    return option;
  }));
}

/** Opens the dialog for a target ({kind, id, guildId, name}). */
function openRuleDialog(state, ui, target) {
  if (!target || !ui.notificationRuleModal) return;
  state.notificationRuleTarget = { ...target };
  const channel = target.kind === 'channel';
  const rules = rulesOf(state);
  const stored = storedNotificationRule(rules, accountIdOf(state), target.kind, target.id);
  const effective = effectiveNotificationRule(rules, accountIdOf(state), target.kind, target.id, target.guildId);
  if (ui.notificationRuleTitle) ui.notificationRuleTitle.textContent = TITLES[target.kind] || TITLES.dm;
  if (ui.notificationRuleTarget) ui.notificationRuleTarget.textContent = target.name || 'Чат';
  fillModes(ui.notificationRuleMode, channel);
  if (ui.notificationRuleMode) ui.notificationRuleMode.value = stored?.mode || (channel ? 'inherit' : 'all');
  const shown = stored || effective;
  if (ui.notificationRuleDesktop) ui.notificationRuleDesktop.checked = shown.desktop !== false;
  if (ui.notificationRuleSound) ui.notificationRuleSound.checked = shown.sound !== false;
  if (ui.notificationRuleHint) ui.notificationRuleHint.textContent = channel ? CHANNEL_HINT : OTHER_HINT;
  syncDialog(state, ui);
  ui.notificationRuleModal.hidden = false;
}

// Stores the dialog's choice for its target; a channel left to inherit loses its own rule.
function storeDialogRule(state, ui, target) {
  const key = notificationRuleKey(accountIdOf(state), target.kind, target.id);
  const mode = selectedMode(ui);
  if (target.kind === 'channel' && mode === 'inherit') {
    rulesOf(state).delete(key);
    return;
  }
  rulesOf(state).set(key, {
    mode: STORED_MODES.includes(mode) ? mode : 'all',
    desktop: Boolean(ui.notificationRuleDesktop?.checked),
    sound: Boolean(ui.notificationRuleSound?.checked),
  });
}

/**
 * @param {object} bindings
 * @param {object} bindings.state
 * @param {object} bindings.ui
 * @param {() => void} bindings.saveSettings
 * @param {() => void} bindings.renderSocial
 * @param {(text: string) => void} bindings.toast
 */
export function initNotificationRules(bindings) {
  const missing = RULES_DIALOG_BINDINGS.filter((name) => bindings?.[name] === undefined);
  if (missing.length) throw new TypeError(`Murmelo notification rules needs ${missing.join(', ')}`);
  const { state, ui } = bindings;

  const renderNotificationRuleButtons = () => renderRuleButtons(state, ui);
  const openNotificationRuleModal = (target) => openRuleDialog(state, ui, target);

  function closeNotificationRuleModal() {
    state.notificationRuleTarget = null;
    if (ui.notificationRuleModal) ui.notificationRuleModal.hidden = true;
  }

  function finish(text) {
    bindings.saveSettings();
    closeNotificationRuleModal();
    bindings.renderSocial();
    bindings.toast(text);
  }

  function saveNotificationRule() {
    const target = state.notificationRuleTarget;
    if (!target) return;
    storeDialogRule(state, ui, target);
    finish('Настройки уведомлений сохранены');
  }

  function resetNotificationRule() {
    const target = state.notificationRuleTarget;
    if (!target) return;
    rulesOf(state).delete(notificationRuleKey(accountIdOf(state), target.kind, target.id));
    finish(target.kind === 'channel' ? 'Канал снова использует настройки сервера' : 'Восстановлены стандартные уведомления');
  }

  ui.notificationRuleMode?.addEventListener('change', () => syncDialog(state, ui));
  ui.saveNotificationRuleBtn?.addEventListener('click', saveNotificationRule);
  ui.resetNotificationRuleBtn?.addEventListener('click', resetNotificationRule);
  ui.cancelNotificationRuleBtn?.addEventListener('click', closeNotificationRuleModal);
  ui.chatNotificationBtn?.addEventListener('click', () => openNotificationRuleModal(chatRuleTarget(state)));
  ui.guildNotificationBtn?.addEventListener('click', () => openNotificationRuleModal(guildRuleTarget(state)));

  return {
    renderNotificationRuleButtons,
    openNotificationRuleModal,
    closeNotificationRuleModal,
    saveNotificationRule,
    resetNotificationRule,
  };
}
