// Unread counts, the window title and the alert for one incoming message (sound, in-page card,
// system notification). Everything here stays on this device: nothing is sent to the server.

import {
  appInBackground, conversationToClearOnFocus, conversationVisible, effectiveNotificationRule, messageAlertText,
  raisedUnread, shouldAlertForRule, totalUnread, unreadWindowTitle,
} from './model.js';
import { findGuildAndChannel } from '../community/model.js';

function unreadMap(state, kind) {
  const key = kind === 'dm' ? 'unreadDms' : 'unreadChannels';
  if (!(state[key] instanceof Map)) state[key] = new Map(Object.entries(state[key] || {}).map(([k, v]) => [Number(k), v]));
  return state[key];
}

/**
 * @param {object} bindings
 * @param {object} bindings.state
 * @param {Document} bindings.document
 * @param {() => void} bindings.renderSocial
 * @param {(kind: string, force?: boolean) => unknown} bindings.playNotificationSound
 * @param {{showMessageCard: Function}} bindings.cards
 * @param {() => boolean} bindings.hasHost
 * @param {(command: string, args: object) => Promise<unknown>} bindings.invokeHost
 * @param {() => (typeof Notification | undefined)} [bindings.notificationClass]
 * @param {() => object|null} [bindings.androidBridge]
 * @param {Pick<Console, 'warn'>} [bindings.logger]
 */
export function createAlerts(bindings) {
  const { state } = bindings;
  const doc = bindings.document;
  const logger = bindings.logger || console;
  const notificationClass = bindings.notificationClass || (() => globalThis.Notification);
  const androidBridge = bindings.androidBridge || (() => null);

  function pageVisible() {
    return doc.visibilityState !== 'hidden';
  }

  function pageFocused() {
    return typeof doc.hasFocus !== 'function' || doc.hasFocus();
  }

  function view() {
    return { visible: pageVisible(), focused: pageFocused(), contentView: state.contentView, activeChat: state.activeChat };
  }

  function userPresent() {
    return pageVisible() && pageFocused();
  }

  // ---- unread counts

  function updateUnreadWindowTitle() {
    doc.title = unreadWindowTitle(totalUnread(state.unreadDms, state.unreadChannels));
  }

  function markConversationUnread(kind, id) {
    const key = Number(id);
    if (!key) return;
    const map = unreadMap(state, kind);
    map.set(key, raisedUnread(map.get(key)));
    updateUnreadWindowTitle();
    bindings.renderSocial();
  }

  function clearConversationUnread(kind, id) {
    const map = unreadMap(state, kind);
    if (!map.delete(Number(id))) return;
    updateUnreadWindowTitle();
    bindings.renderSocial();
  }

  function clearActiveConversationUnread() {
    const target = conversationToClearOnFocus(view());
    if (target) clearConversationUnread(target.kind, target.id);
  }

  function isConversationVisible(kind, id) {
    return conversationVisible(view(), kind, id);
  }

  // ---- system notifications

  async function showWebNotification(title, body) {
    const Ctor = notificationClass();
    if (typeof Ctor !== 'function') return false;
    let permission = Ctor.permission;
    if (permission === 'default' && typeof Ctor.requestPermission === 'function') permission = await Ctor.requestPermission();
    if (permission !== 'granted') return false;
    new Ctor(title, { body });
    return true;
  }

  /** A system notification through the host, else the web Notification interface. Silent on failure. */
  async function showDesktopMessageNotification(title, body) {
    const shownTitle = String(title || '') || 'Murmelo';
    const shownBody = String(body || '');
    if (bindings.hasHost()) {
      try {
        await bindings.invokeHost('show_message_notification', { title: shownTitle, body: shownBody });
        return true;
      } catch (error) {
        logger.warn('Murmelo host notification failed, trying the page:', error?.message || error);
      }
    }
    try {
      return await showWebNotification(shownTitle, shownBody);
    } catch (error) {
      logger.warn('Murmelo web notification failed:', error);
      return false;
    }
  }

  // ---- incoming message

  function me() {
    return { nickname: state.account?.nickname || state.selfName || '', friendCode: state.account?.friendCode || '' };
  }

  function ruleFor(alert) {
    let guildId = Number(alert.guildId) || 0;
    if (alert.kind === 'channel' && !guildId) guildId = Number(findGuildAndChannel(state.social, alert.id)?.guild?.id) || 0;
    return effectiveNotificationRule(state.notificationRules, state.account?.id, alert.kind, alert.id, guildId);
  }

  function androidShown(alert, rule, title, body) {
    const android = androidBridge();
    if (!android || typeof android.showMessageNotification !== 'function') return false;
    const withSound = rule.sound && !state.deafened && Number(state.notificationVolume) > 0;
    try {
      return android.showMessageNotification(`${alert.kind}:${Number(alert.id)}`, title, body, withSound) === true;
    } catch (error) {
      logger.warn('Murmelo Android notification failed:', error);
      return false;
    }
  }

  /**
   * The alert for one message of another user in a conversation the user is not looking at.
   * @param {{kind: 'dm'|'channel', id: number, guildId?: number, name?: string, guildName?: string,
   *   channelName?: string, record: object}} alert
   * @returns {boolean} whether the rule let it alert
   */
  function notifyIncomingMessage(alert) {
    if (!alert || (alert.kind !== 'dm' && alert.kind !== 'channel') || !Number(alert.id)) return false;
    const rule = ruleFor(alert);
    if (!shouldAlertForRule(rule, alert.record, me())) return false;
    const { title, body } = messageAlertText(alert);
    const android = androidBridge();
    const background = appInBackground({ visible: pageVisible(), focused: pageFocused(), androidBackground: Boolean(globalThis.MRAppBackground) && Boolean(android) });
    const shownByAndroid = Boolean(android) && background && rule.desktop && androidShown(alert, rule, title, body);
    if (!shownByAndroid && rule.sound && !state.deafened) Promise.resolve(bindings.playNotificationSound('message', true)).catch(() => {});
    bindings.cards.showMessageCard(alert, { title, body });
    if (!android && background && rule.desktop) showDesktopMessageNotification(title, body);
    return true;
  }

  return {
    updateUnreadWindowTitle,
    markConversationUnread,
    clearConversationUnread,
    clearActiveConversationUnread,
    isConversationVisible,
    showDesktopMessageNotification,
    notifyIncomingMessage,
    userPresent,
  };
}
