// The alert modules started as the page starts them: the sound previews of the settings window, a
// regained focus, and signing out.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setupPage, recordOperations } from './session-fixture.mjs';
import { state, ui } from '../../core/shared.js';
import { operations } from '../../core/operations.js';
import { initAlerts } from '../../alerts/wiring.js';
import { initProfiles } from '../../people/wiring.js';
import { initSettings } from '../../settings/wiring.js';
import { clearAccount } from '../../core/session.js';

// Both wiring modules start once per process, as in the page; each test re-provides its recorders.
const win = setupPage();
initAlerts();
initProfiles();
initSettings();

test('the settings previews play their kind forced, and the message preview also shows a system notification', () => {
  const calls = recordOperations(['playNotificationSound', 'showDesktopMessageNotification']);
  operations.renderNotificationSettings();
  assert.equal(win.document.getElementById('mrSoundPreviews').hidden, false, 'previews show once sounds exist');
  ui.previewLeaveSound.click();
  ui.previewMessageNotification.click();
  state.deafened = true;
  ui.previewMessageNotification.click();
  state.deafened = false;
  assert.deepEqual(calls, [
    ['playNotificationSound', 'leave', true],
    ['playNotificationSound', 'message', true],
    ['showDesktopMessageNotification', 'Murmelo', 'Тест системного уведомления о новом сообщении'],
    ['showDesktopMessageNotification', 'Murmelo', 'Тест системного уведомления о новом сообщении'],
  ]);
});

test('a regained focus clears the open conversation; signing out forgets counts and cards', () => {
  recordOperations(['renderSocial', 'playNotificationSound']);
  const doc = win.document;
  doc.hasFocus = () => true;
  state.account = { ...state.account, id: 7 };
  state.contentView = 'text';
  state.activeChat = { kind: 'dm', id: 5, name: 'Боб' };
  operations.markConversationUnread('dm', 5);
  operations.markConversationUnread('channel', 42);
  operations.notifyIncomingMessage({ kind: 'dm', id: 5, name: 'Боб', record: { text: 'hi' } });
  assert.equal(doc.title, '(2) Murmelo');
  win.dispatchEvent(new win.FocusEvent('focus'));
  assert.equal(doc.title, '(1) Murmelo');
  assert.equal(doc.querySelectorAll('#mrMessageNotifications .mr-message-notice').length, 1);

  clearAccount();
  assert.equal(doc.title, 'Murmelo');
  assert.equal(doc.querySelectorAll('#mrMessageNotifications .mr-message-notice').length, 0);
});
