// Losing the connection and signing out, with every feature started as the page starts them: the core
// only announces, and voice, the conversation, guilds, the layout, alerts and administration each reset
// and redraw their own part.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { setupPage, recordOperations } from './session-fixture.mjs';
import { state, ui } from '../../core/shared.js';
import { cleanupConnection } from '../../core/realtime.js';
import { clearAccount } from '../../core/session.js';
import { initAlerts } from '../../alerts/wiring.js';
import { initProfiles } from '../../people/wiring.js';
import { initSettings } from '../../settings/wiring.js';
import { initLayoutAndSocial } from '../../shell/wiring.js';
import { initChat } from '../../chat/wiring.js';
import { initCommunity } from '../../community/wiring.js';
import { initVoice } from '../../voice/wiring.js';

// The wiring modules start once per process, as in the page.
const win = setupPage();
for (const init of [initAlerts, initProfiles, initSettings, initLayoutAndSocial, initChat, initCommunity]) init();
// Voice loads its call machinery on its own; these tests start once it is there.
await initVoice();

const OPEN = { id: 12, name: 'Общий', protected: false };
const LOCKED = { id: 13, name: 'Тайный', protected: true };

function inCall(channel) {
  state.activeVoiceChannel = channel;
  state.muted = true;
  state.deafened = true;
  state.ptt = true;
  state.pttPressed = true;
  state.voiceSwitchPendingId = 14;
  state.iceServers = [{ urls: 'turn:127.0.0.1:3478' }];
}

const voiceState = () => ({
  channel: state.activeVoiceChannel, remembered: state.reconnectVoiceChannelId, muted: state.muted,
  deafened: state.deafened, ptt: state.ptt, pttPressed: state.pttPressed, pending: state.voiceSwitchPendingId,
  ice: state.iceServers,
});
const systemLines = () => [...win.document.querySelectorAll('#chatMessages .chat-system')].map((n) => n.textContent);

beforeEach(() => {
  state.reconnectVoiceChannelId = 0;
  state.activeChat = { kind: 'none', id: 0, name: '' };
});

test('a loss with a reconnect ahead ends the call, notes an open channel, and keeps the conversation waiting', () => {
  recordOperations(['playNotificationSound']);
  state.activeChat = { kind: 'dm', id: 3, name: 'Боб' };
  inCall(OPEN);
  cleanupConnection('Переподключение…', true);
  assert.deepEqual(voiceState(), {
    channel: null, remembered: 12, muted: false, deafened: false, ptt: false, pttPressed: false, pending: null, ice: [],
  });
  assert.deepEqual(state.activeChat, { kind: 'dm', id: 3, name: 'Боб' });
  assert.equal(state.contentView, 'text');
  assert.deepEqual(systemLines(), ['Переподключаемся к серверу…']);
  assert.equal(ui.participantCount.textContent, '0');
  assert.match(ui.participants.textContent, /◌\s*Нет соединения с сервером\./);
  assert.equal(ui.muteBtn.disabled, true, 'voice controls are off without a connection');
});

test('which channel a reconnect re-enters', () => {
  const cases = [
    ['an open channel', OPEN, [true], 12],
    ['a protected channel', LOCKED, [true], 0],
    ['a loss on purpose', OPEN, [false], 0],
    ['a failed reconnect attempt after the loss', OPEN, [true, true], 12],
    ['a sign-out after a loss', OPEN, [true, false], 0],
  ];
  for (const [name, channel, losses, remembered] of cases) {
    state.reconnectVoiceChannelId = 0;
    inCall(channel);
    for (const reconnecting of losses) cleanupConnection('Не подключено', reconnecting);
    assert.equal(state.reconnectVoiceChannelId, remembered, name);
  }
});

test('without a conversation open, the chat says messages come after connecting', () => {
  cleanupConnection('Не подключено', false);
  assert.deepEqual(systemLines(), ['Сообщения появятся после подключения.']);
});

test('signing out makes every feature drop what belonged to the account', () => {
  recordOperations(['playNotificationSound']);
  state.reconnectVoiceChannelId = 12;
  state.activeChat = { kind: 'dm', id: 3, name: 'Боб' };
  state.activeGuildId = 5;
  state.peopleSearch = 'бо';
  ui.peopleSearchInput.value = 'бо';
  ui.peopleSearchClear.hidden = false;
  state.notificationRuleTarget = { kind: 'dm', id: 3 };
  state.adminUsers = [{ id: 1 }];
  state.adminBusy = true;
  state.unreadDms.set(3, 2);
  state.unreadChannels.set(8, 1);
  clearAccount();
  assert.deepEqual({
    remembered: state.reconnectVoiceChannelId, chat: state.activeChat, guild: state.activeGuildId,
    search: [state.peopleSearch, ui.peopleSearchInput.value, ui.peopleSearchClear.hidden],
    ruleTarget: state.notificationRuleTarget, admin: [state.adminUsers, state.adminBusy],
    unread: state.unreadDms.size + state.unreadChannels.size,
  }, {
    remembered: 0, chat: { kind: 'none', id: 0, name: '' }, guild: 0, search: ['', '', true],
    ruleTarget: null, admin: [[], false], unread: 0,
  });
});
