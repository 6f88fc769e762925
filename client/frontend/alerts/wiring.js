// Starts the alert modules (sounds, unread counts, message alerts, rule bells) with the main module's
// bindings and provides their operations. Starts first: the settings window and the conversations
// call into it.

import { $, state, ui, toast } from '../core/shared.js';
import { operations, provideOperations } from '../core/operations.js';
import { saveSettings } from '../core/settings-store.js';
import { onConnection } from '../core/connection-events.js';
import { hasHostBridge, invokeHost } from '../utils/host.js';
import { createSoundPlayer } from './sounds.js';
import { createMessageCards } from './cards.js';
import { createAlerts } from './alerts.js';
import { initNotificationRules } from './rules-dialog.js';

let started = null;

function openCardConversation(alert) {
  if (alert.kind === 'dm') {
    operations.openDm(alert.id);
    return;
  }
  if (alert.guildId) operations.selectGuild(alert.guildId);
  operations.renderSocial();
  operations.openGuildTextChannel(alert.id);
}

export function initAlerts() {
  if (started) return started;
  const doc = globalThis.document;
  const win = doc.defaultView || globalThis;
  const sounds = createSoundPlayer({ state, hasHost: hasHostBridge, invokeHost });
  const region = $('mrMessageNotifications', doc);
  let alerts = null;
  const cards = createMessageCards({ region, userPresent: () => alerts.userPresent(), open: openCardConversation });
  alerts = createAlerts({
    state,
    document: doc,
    renderSocial: operations.renderSocial,
    playNotificationSound: sounds.playNotificationSound,
    cards,
    hasHost: hasHostBridge,
    invokeHost,
    androidBridge: () => globalThis.DUZedudez || null,
  });
  const rules = initNotificationRules({ state, ui, saveSettings, renderSocial: operations.renderSocial, toast });

  sounds.unlockOnFirstGesture(win);
  // Coming back to the window counts the open conversation as read.
  win.addEventListener('focus', () => alerts.clearActiveConversationUnread());
  doc.addEventListener('visibilitychange', () => alerts.clearActiveConversationUnread());

  provideOperations({
    playNotificationSound: sounds.playNotificationSound,
    updateUnreadWindowTitle: alerts.updateUnreadWindowTitle,
    markConversationUnread: alerts.markConversationUnread,
    clearConversationUnread: alerts.clearConversationUnread,
    isConversationVisible: alerts.isConversationVisible,
    notifyIncomingMessage: alerts.notifyIncomingMessage,
    showDesktopMessageNotification: alerts.showDesktopMessageNotification,
    renderNotificationRuleButtons: rules.renderNotificationRuleButtons,
    closeNotificationRuleModal: rules.closeNotificationRuleModal,
  });
  alerts.updateUnreadWindowTitle();
  // The rule dialog's target belonged to the account that signed out.
  onConnection('signed-out', () => {
    state.notificationRuleTarget = null;
    state.unreadDms = new Map();
    state.unreadChannels = new Map();
  });
  started = { sounds, cards, alerts, rules };
  return started;
}
