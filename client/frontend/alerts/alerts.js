// Unread counts, the window title and the alert for one incoming message (sound, in-page card,
// system notification). Everything here stays on this device: nothing is sent to the server.

import {
  appInBackground, conversationToClearOnFocus, conversationVisible, effectiveNotificationRule, messageAlertText,
  raisedUnread, shouldAlertForRule, totalUnread, unreadWindowTitle,
} from './model.js';
import { findGuildAndChannel } from '../community/model.js';

// What createAlerts needs; it throws naming the ones missing.
const ALERTS_BINDINGS = Object.freeze([
  'state', 'document', 'renderSocial', 'playNotificationSound', 'cards', 'hasHost', 'invokeHost', 'androidBridge',
]);

const asUnreadMap = (counts) => (counts instanceof Map ? counts : new Map(Object.entries(counts || {}).map(([k, v]) => [Number(k), v])));

function unreadMap(state, kind) {
  if (kind === 'dm') {
    if (!(state.unreadDms instanceof Map)) state.unreadDms = asUnreadMap(state.unreadDms);
    return state.unreadDms;
  }
  if (!(state.unreadChannels instanceof Map)) state.unreadChannels = asUnreadMap(state.unreadChannels);
  return state.unreadChannels;
}

function pageVisible(doc) {
  return doc.visibilityState !== 'hidden';
}

function pageFocused(doc) {
  return typeof doc.hasFocus !== 'function' || doc.hasFocus();
}

function viewOf({ state, doc }) {
  return { visible: pageVisible(doc), focused: pageFocused(doc), contentView: state.contentView, activeChat: state.activeChat };
}

async function showWebNotification(Ctor, title, body) {
  if (typeof Ctor !== 'function') return false;
  let permission = Ctor.permission;
  if (permission === 'default' && typeof Ctor.requestPermission === 'function') permission = await Ctor.requestPermission();
  if (permission !== 'granted') return false;
  new Ctor(title, { body });
  return true;
}

/** A system notification through the host, else the web Notification interface. Silent on failure. */
async function showDesktopNotification({ bindings, logger, notificationClass }, title, body) {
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
    return await showWebNotification(notificationClass(), shownTitle, shownBody);
  } catch (error) {
    logger.warn('Murmelo web notification failed:', error);
    return false;
  }
}

function me(state) {
  return { nickname: state.account?.nickname || state.selfName || '', friendCode: state.account?.friendCode || '' };
}

function ruleFor(state, alert) {
  let guildId = Number(alert.guildId) || 0;
  if (alert.kind === 'channel' && !guildId) guildId = Number(findGuildAndChannel(state.social, alert.id)?.guild?.id) || 0;
  return effectiveNotificationRule(state.notificationRules, state.account?.id, alert.kind, alert.id, guildId);
}

function androidShown({ state, logger }, android, alert, rule, { title, body }) {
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
function notifyIncoming(ctx, alert) {
  const { state, doc, bindings } = ctx;
  if (!alert || (alert.kind !== 'dm' && alert.kind !== 'channel') || !Number(alert.id)) return false;
  const rule = ruleFor(state, alert);
  if (!shouldAlertForRule(rule, alert.record, me(state))) return false;
  const text = messageAlertText(alert);
  const android = bindings.androidBridge();
  const background = appInBackground({ visible: pageVisible(doc), focused: pageFocused(doc), androidBackground: Boolean(globalThis.MRAppBackground) && Boolean(android) });
  const shownByAndroid = Boolean(android) && background && rule.desktop && androidShown(ctx, android, alert, rule, text);
  if (!shownByAndroid && rule.sound && !state.deafened) Promise.resolve(bindings.playNotificationSound('message', true)).catch(() => {});
  bindings.cards.showMessageCard(alert, text);
  if (!android && background && rule.desktop) showDesktopNotification(ctx, text.title, text.body);
  return true;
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
 * @param {() => object|null} bindings.androidBridge the compact build's bridge, or null
 * @param {() => (typeof Notification | undefined)} [bindings.notificationClass] the page's own by default
 * @param {Pick<Console, 'warn'>} [bindings.logger]
 */
export function createAlerts(bindings) {
  const missing = ALERTS_BINDINGS.filter((name) => bindings?.[name] === undefined);
  if (missing.length) throw new TypeError(`Murmelo alerts needs ${missing.join(', ')}`);
  const { state } = bindings;
  const doc = bindings.document;
  const ctx = {
    state,
    doc,
    bindings,
    logger: bindings.logger || console,
    notificationClass: bindings.notificationClass || (() => globalThis.Notification),
  };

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
    const target = conversationToClearOnFocus(viewOf(ctx));
    if (target) clearConversationUnread(target.kind, target.id);
  }

  return {
    updateUnreadWindowTitle,
    markConversationUnread,
    clearConversationUnread,
    clearActiveConversationUnread,
    isConversationVisible: (kind, id) => conversationVisible(viewOf(ctx), kind, id),
    showDesktopMessageNotification: (title, body) => showDesktopNotification(ctx, title, body),
    notifyIncomingMessage: (alert) => notifyIncoming(ctx, alert),
    userPresent: () => pageVisible(doc) && pageFocused(doc),
  };
}
