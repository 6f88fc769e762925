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

/**
 * @param {object} bindings
 * @param {object} bindings.state
 * @param {object} bindings.ui
 * @param {() => void} bindings.saveSettings
 * @param {() => void} bindings.renderSocial
 * @param {(text: string) => void} bindings.toast
 */
export function initNotificationRules(bindings) {
  const { state, ui } = bindings;

  function rules() {
    if (!(state.notificationRules instanceof Map)) state.notificationRules = new Map(Object.entries(state.notificationRules || {}));
    return state.notificationRules;
  }

  const accountId = () => Number(state.account?.id) || 0;

  function setBell(button, view) {
    if (!button) return;
    button.hidden = !view;
    if (!view) return;
    button.textContent = view.bell;
    button.title = view.title;
    button.setAttribute('aria-label', view.title);
  }

  function renderNotificationRuleButtons() {
    const guild = guildRuleTarget(state);
    setBell(ui.guildNotificationBtn, guild && (() => {
      const mode = guildNotificationRule(rules(), accountId(), guild.id).mode;
      return { bell: ruleBell(mode), title: `Уведомления сервера: ${ruleLabel(mode)}` };
    })());
    const chat = chatRuleTarget(state);
    setBell(ui.chatNotificationBtn, chat && chatBellView(rules(), accountId(), chat));
  }

  function selectedMode() {
    return ui.notificationRuleMode?.value || 'all';
  }

  function syncDialog() {
    const target = state.notificationRuleTarget;
    if (!target) return;
    const inherit = target.kind === 'channel' && selectedMode() === 'inherit';
    if (ui.notificationRuleDesktop) ui.notificationRuleDesktop.disabled = inherit;
    if (ui.notificationRuleSound) ui.notificationRuleSound.disabled = inherit;
    if (target.kind !== 'channel' || !ui.notificationRuleHint) return;
    ui.notificationRuleHint.textContent = inherit
      ? `Канал использует правило сервера: «${ruleLabel(guildNotificationRule(rules(), accountId(), target.guildId).mode)}».`
      : OVERRIDE_HINT;
  }

  function fillModes(channel) {
    const select = ui.notificationRuleMode;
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
  function openNotificationRuleModal(target) {
    if (!target || !ui.notificationRuleModal) return;
    state.notificationRuleTarget = { ...target };
    const channel = target.kind === 'channel';
    const stored = storedNotificationRule(rules(), accountId(), target.kind, target.id);
    const effective = effectiveNotificationRule(rules(), accountId(), target.kind, target.id, target.guildId);
    if (ui.notificationRuleTitle) ui.notificationRuleTitle.textContent = TITLES[target.kind] || TITLES.dm;
    if (ui.notificationRuleTarget) ui.notificationRuleTarget.textContent = target.name || 'Чат';
    fillModes(channel);
    if (ui.notificationRuleMode) ui.notificationRuleMode.value = stored?.mode || (channel ? 'inherit' : 'all');
    const shown = stored || effective;
    if (ui.notificationRuleDesktop) ui.notificationRuleDesktop.checked = shown.desktop !== false;
    if (ui.notificationRuleSound) ui.notificationRuleSound.checked = shown.sound !== false;
    if (ui.notificationRuleHint) ui.notificationRuleHint.textContent = channel ? CHANNEL_HINT : OTHER_HINT;
    syncDialog();
    ui.notificationRuleModal.hidden = false;
  }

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
    const key = notificationRuleKey(accountId(), target.kind, target.id);
    const mode = selectedMode();
    if (target.kind === 'channel' && mode === 'inherit') {
      rules().delete(key);
    } else {
      rules().set(key, {
        mode: STORED_MODES.includes(mode) ? mode : 'all',
        desktop: Boolean(ui.notificationRuleDesktop?.checked),
        sound: Boolean(ui.notificationRuleSound?.checked),
      });
    }
    finish('Настройки уведомлений сохранены');
  }

  function resetNotificationRule() {
    const target = state.notificationRuleTarget;
    if (!target) return;
    rules().delete(notificationRuleKey(accountId(), target.kind, target.id));
    finish(target.kind === 'channel' ? 'Канал снова использует настройки сервера' : 'Восстановлены стандартные уведомления');
  }

  ui.notificationRuleMode?.addEventListener('change', syncDialog);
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
