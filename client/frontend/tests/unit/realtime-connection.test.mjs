import { test, describe, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { setupPage, recordOperations, recordConnection, FakeSocket, settle, TEST_KEY } from './session-fixture.mjs';
import { onConnection } from '../../core/connection-events.js';
import { state, ui } from '../../core/shared.js';
import { provideOperations } from '../../core/operations.js';
import {
  connect, disconnect, handleServerMessage, send, setControlsConnected, stopPing, clearReconnectTimer, handlePageHide,
} from '../../core/realtime.js';
import { STORAGE_KEYS } from '../../core/settings-store.js';

const USER = { id: 7, login: 'anna', nickname: 'Аня', isAdmin: false, mustChangePassword: false, friendCode: '425170' };
const LOST_TOAST = 'Связь с сервером потеряна. Murmelo переподключится автоматически.';

function signIn() {
  state.sessionToken = 'tok-1';
  state.account = { ...state.account, ...USER };
  state.authenticated = true;
  ui.appShell.hidden = false;
  ui.authScreen.hidden = true;
}

function welcome(socket = FakeSocket.last) {
  socket.open();
  socket.receive({ type: 'welcome', self: { id: 'peer-1', name: 'Аня', avatar: '' }, account: USER });
}

function statusLine() {
  return { mode: ui.connectionStatus.className, text: ui.connectionStatus.textContent };
}

let sounds;
let toasts;

beforeEach(() => {
  setupPage();
  FakeSocket.reset();
  globalThis.WebSocket = FakeSocket;
  sounds = [];
  toasts = [];
  provideOperations({ playNotificationSound: (kind) => sounds.push(kind) });
  const observer = new ui.toast.ownerDocument.defaultView.MutationObserver(() => {
    if (ui.toast.textContent) toasts.push(ui.toast.textContent);
  });
  observer.observe(ui.toast, { childList: true, characterData: true, subtree: true });
});

afterEach(() => {
  stopPing();
  clearReconnectTimer();
});

describe('opening', () => {
  test('authenticates as soon as the socket opens, and goes online on welcome', async () => {
    const calls = recordConnection([], recordOperations(['setContentView', 'refreshSocial']));
    signIn();
    connect();
    assert.deepEqual(statusLine(), { mode: 'status connecting', text: 'Подключение…' });
    assert.ok(ui.pingIndicator.classList.contains('connecting'));
    const socket = FakeSocket.last;
    assert.equal(socket.url, 'ws://127.0.0.1:8600/ws');
    connect();
    assert.equal(FakeSocket.all.length, 1, 'a second connect while connecting does nothing');
    welcome(socket);
    await settle();
    assert.deepEqual(socket.sent[0], { type: 'auth', serverKey: TEST_KEY, sessionToken: 'tok-1', room: 'main' });
    assert.equal(socket.sent[1].type, 'ping');
    assert.equal(state.selfId, 'peer-1');
    assert.equal(state.wasOnline, true);
    assert.deepEqual(statusLine(), { mode: 'status online', text: 'Подключено' });
    assert.ok(ui.pingIndicator.classList.contains('good'));
    assert.equal(ui.pingIndicator.title, 'Пинг: 0 мс · хорошее соединение');
    assert.deepEqual(sounds, ['join']);
    assert.deepEqual(calls, [['connection-ready'], ['refreshSocial', true], ['setContentView', 'voice']]);
    assert.ok(localStorage.getItem(STORAGE_KEYS.settings), 'connecting saves the settings');
  });

  test('a voice reset that fails on welcome is logged, and the welcome still completes', async (t) => {
    const warn = t.mock.method(console, 'warn', () => {});
    const unhandled = [];
    const onUnhandled = (reason) => unhandled.push(reason);
    process.on('unhandledRejection', onUnhandled);
    t.after(() => process.off('unhandledRejection', onUnhandled));
    const calls = recordOperations(['refreshSocial']);
    onConnection('connection-ready', async () => { throw new Error('сбой голоса'); });
    signIn();
    connect();
    welcome();
    await settle();
    await settle();
    assert.deepEqual(unhandled, []);
    assert.deepEqual(warn.mock.calls.map((c) => [c.arguments[0], c.arguments[1]?.message]), [['Murmelo connection-ready listener failed:', 'сбой голоса']]);
    assert.deepEqual(statusLine(), { mode: 'status online', text: 'Подключено' });
    assert.deepEqual(calls, [['refreshSocial', true]], 'the welcome went on to load the snapshot');
  });

  test('a welcome without an account record keeps the login and takes name and avatar from self', async () => {
    signIn();
    state.account.avatar = 'uploads/old.jpg';
    connect();
    FakeSocket.last.open();
    FakeSocket.last.receive({ type: 'welcome', self: { id: 17, name: 'Анюта' } });
    await settle();
    assert.equal(state.selfId, 17);
    assert.deepEqual([state.account.login, state.account.nickname, state.account.avatar], ['anna', 'Анюта', 'uploads/old.jpg']);
    assert.equal(state.selfName, 'Анюта');
    FakeSocket.last.receive({ type: 'welcome', self: { id: 17, name: 'Анюта', avatar: '' } });
    await settle();
    assert.equal(state.account.avatar, '');
  });

  test('pings right after welcome and then every 5 s, and stops when the connection goes', async (t) => {
    t.mock.timers.enable({ apis: ['setTimeout', 'setInterval'] });
    signIn();
    connect();
    welcome();
    await settle();
    const socket = FakeSocket.last;
    const pings = () => socket.sent.filter((m) => m.type === 'ping').length;
    assert.equal(pings(), 1);
    t.mock.timers.tick(4999);
    assert.equal(pings(), 1);
    t.mock.timers.tick(1);
    assert.equal(pings(), 2);
    assert.equal(typeof socket.sent.at(-1).ts, 'number');
    t.mock.timers.tick(10000);
    assert.equal(pings(), 4);
    disconnect(false);
    t.mock.timers.tick(20000);
    assert.equal(pings(), 4);
    assert.equal(state.pingTimer, null);
  });

  test('a pong updates latency and the indicator', async (t) => {
    signIn();
    connect();
    welcome();
    t.mock.method(Date, 'now', () => 1_700_000_000_095);
    await handleServerMessage({ type: 'pong', ts: 1_700_000_000_000 });
    assert.equal(ui.latency.textContent, 'сервер: 95 мс');
    assert.ok(ui.pingIndicator.classList.contains('medium'));
    assert.equal(ui.pingIndicator.title, 'Пинг: 95 мс · среднее соединение');
    assert.equal(ui.pingIndicator.className.split(' ').filter((c) => ['good', 'medium', 'bad', 'offline', 'connecting'].includes(c)).length, 1);
    state.pingSentAt = 1_700_000_000_095 - 200;
    await handleServerMessage({ type: 'pong', ts: 0 });
    assert.ok(ui.pingIndicator.classList.contains('bad'));
    assert.equal(ui.latency.textContent, 'сервер: 200 мс');
  });

  test('refusing to open: signed out, temporary password, missing key', async () => {
    const cases = [
      [() => {}, () => assert.equal(ui.authScreen.hidden, false)],
      [() => { signIn(); state.account.mustChangePassword = true; },
        () => assert.equal(ui.passwordChangeMessage.textContent, 'Сначала замени временный пароль.')],
      [() => { signIn(); globalThis.MURMELO_CONFIG = { serverUrl: 'http://127.0.0.1:1', serverKey: 'CHANGE_ME' }; },
        () => assert.deepEqual(toasts, ['Сначала настрой client/frontend/config или запусти configure-client'])],
      [() => { signIn(); globalThis.MURMELO_CONFIG = { serverUrl: '', serverKey: TEST_KEY }; },
        () => assert.deepEqual(toasts.slice(-1), ['Адрес сервера не настроен в config'])],
    ];
    for (const [arrange, check] of cases) {
      arrange();
      connect();
      await settle();
      check();
      assert.equal(FakeSocket.all.length, 0);
    }
  });

  test('send drops messages while the socket is not open', () => {
    signIn();
    assert.equal(send({ type: 'ping', ts: 1 }), false);
    connect();
    assert.equal(send({ type: 'ping', ts: 1 }), false);
    FakeSocket.last.open();
    assert.equal(send({ type: 'switch-voice-channel', channelId: 0 }), true);
    assert.deepEqual(FakeSocket.last.sent.at(-1), { type: 'switch-voice-channel', channelId: 0 });
  });
});

describe('losing the connection', () => {
  test('a lost session: sound and toast once, then reconnect delays 1.2 s, 2.2 s, … 10 s for ever', async (t) => {
    t.mock.timers.enable({ apis: ['setTimeout', 'setInterval'] });
    signIn();
    connect();
    welcome();
    await settle();
    FakeSocket.last.serverClose(1006);
    await settle();
    assert.deepEqual(sounds, ['join', 'session-lost']);
    assert.deepEqual(toasts, [LOST_TOAST]);
    assert.deepEqual(statusLine(), { mode: 'status connecting', text: 'Переподключение…' });
    assert.ok(ui.pingIndicator.classList.contains('connecting'));
    assert.equal(ui.latency.textContent, 'сервер: —');

    const delays = [];
    for (let attempt = 0; attempt < 8; attempt += 1) {
      const before = FakeSocket.all.length;
      let waited = 0;
      while (FakeSocket.all.length === before && waited < 20000) {
        t.mock.timers.tick(100);
        waited += 100;
      }
      delays.push(waited);
      FakeSocket.last.serverClose(1006);
      await settle();
    }
    assert.deepEqual(delays, [1200, 2200, 3500, 5000, 7500, 10000, 10000, 10000]);
    assert.deepEqual(sounds, ['join', 'session-lost'], 'failed attempts stay quiet');
    assert.equal(toasts.filter((text) => text === LOST_TOAST).length, 1);

    // A later welcome resets the schedule.
    t.mock.timers.tick(10000);
    welcome();
    await settle();
    assert.equal(state.reconnectAttempt, 0);
  });

  test('a first attempt that fails is not a lost session', async () => {
    signIn();
    connect();
    FakeSocket.last.serverClose(1006);
    await settle();
    assert.deepEqual(sounds, []);
    assert.deepEqual(toasts, []);
    assert.ok(state.reconnectTimer);
  });

  test('refusal codes never reconnect; 4401 also ends the session', async () => {
    for (const code of [4001, 4003, 4403]) {
      setupPage();
      globalThis.WebSocket = FakeSocket;
      signIn();
      connect();
      welcome();
      await settle();
      FakeSocket.last.serverClose(code);
      assert.equal(state.reconnectTimer, null, String(code));
      assert.deepEqual(statusLine(), { mode: 'status offline', text: 'Не подключено' });
      assert.equal(state.authenticated, true, 'the user stays signed in');
      assert.ok(ui.pingIndicator.classList.contains('offline'));
    }
    await settle();
    assert.deepEqual(toasts, []);

    signIn();
    connect();
    welcome();
    await settle();
    FakeSocket.last.serverClose(4401);
    assert.equal(state.reconnectTimer, null);
    assert.equal(ui.authScreen.hidden, false);
    assert.equal(ui.authMessage.textContent, 'Сессия истекла. Войди в аккаунт снова.');
    assert.equal(state.authenticated, false);
  });

  test('a loss is announced once, telling whether a reconnect follows; the open conversation stays', async () => {
    const calls = recordConnection();
    signIn();
    connect();
    welcome();
    await settle();
    calls.length = 0;
    state.activeChat = { kind: 'dm', id: 3, name: 'Боб' };
    FakeSocket.last.serverClose(1006);
    assert.deepEqual(calls, [['connection-lost', { reconnecting: true }]]);
    assert.deepEqual(state.activeChat, { kind: 'dm', id: 3, name: 'Боб' });
    calls.length = 0;
    disconnect(false);
    assert.deepEqual(calls, [['connection-lost', { reconnecting: false }]]);
  });
});

describe('abandoned sockets', () => {
  for (const code of [1000, 1006, 4401]) {
    test(`a late close ${code} of the old socket after signing in again leaves the new session alone`, async () => {
      signIn();
      connect();
      welcome();
      await settle();
      const old = FakeSocket.last;
      disconnect(true);
      assert.deepEqual(old.closedWith, { code: 1000, reason: 'user disconnect' });
      assert.deepEqual(sounds, ['join', 'leave']);

      signIn();
      connect();
      welcome();
      await settle();
      const live = FakeSocket.last;
      old.serverClose(code);
      old.receive({ type: 'account-session-revoked' });
      await settle();
      assert.equal(state.ws, live);
      assert.equal(state.selfId, 'peer-1');
      assert.equal(state.authenticated, true);
      assert.equal(state.reconnectTimer, null);
      assert.equal(FakeSocket.all.length, 2);
      assert.deepEqual(sounds, ['join', 'leave', 'join']);
      assert.deepEqual(toasts, []);
    });
  }

  test('password_change_required abandons the socket with a normal close and never reconnects', async () => {
    signIn();
    connect();
    welcome();
    await settle();
    const socket = FakeSocket.last;
    socket.receive({ type: 'error', code: 'password_change_required', message: '' });
    assert.deepEqual(socket.closedWith, { code: 1000, reason: undefined });
    assert.equal(state.account.mustChangePassword, true);
    assert.equal(JSON.parse(localStorage.getItem(STORAGE_KEYS.accountCache)).mustChangePassword, true);
    assert.equal(ui.passwordChangeScreen.hidden, false);
    assert.equal(ui.passwordChangeMessage.textContent, 'Сначала измени временный пароль');
    assert.deepEqual(statusLine(), { mode: 'status offline', text: 'Требуется смена пароля' });
    socket.serverClose(4403);
    await settle();
    assert.equal(state.reconnectTimer, null);
    assert.deepEqual(toasts, []);
  });
});

describe('server errors and revocation', () => {
  beforeEach(async () => {
    signIn();
    connect();
    welcome();
    await settle();
  });

  test('error codes', async () => {
    const calls = recordConnection(['error'], recordOperations(['openRoomPasswordModal', 'renderRooms']));
    const refused = { type: 'error', code: 'voice_bad_password', message: 'Неверный пароль канала' };
    await handleServerMessage(refused);
    assert.deepEqual(calls, [['error', refused], ['renderRooms']], 'the features hear of the error first');
    assert.deepEqual(toasts.slice(-1), ['Неверный пароль канала']);

    calls.length = 0;
    state.switchingRoom = true;
    state.pendingJoinRoom = 'lobby';
    await handleServerMessage({ type: 'error', code: 'bad_room_password' });
    assert.equal(state.switchingRoom, false);
    assert.deepEqual(calls.slice(1), [['renderRooms'], ['openRoomPasswordModal', 'lobby', true]]);
    assert.deepEqual(toasts.slice(-1), ['Ошибка сервера']);

    await handleServerMessage({ type: 'error', code: 'something_new' });
    assert.equal(state.pendingJoinRoom, '');
    assert.deepEqual(toasts.slice(-1), ['Ошибка сервера']);
    await handleServerMessage({ type: 'error', code: 42, message: 'Слишком много попыток.' });
    assert.deepEqual(toasts.slice(-1), ['Слишком много попыток.']);
  });

  for (const [message, expected] of [
    [{ type: 'error', code: 'unauthorized' }, 'Нужно войти в аккаунт снова'],
    [{ type: 'error', code: 'auth_required', message: 'Войди снова' }, 'Войди снова'],
    [{ type: 'account-session-revoked' }, 'Твоя сессия завершена администратором.'],
    [{ type: 'account-session-revoked', message: 'Сессии завершены' }, 'Сессии завершены'],
  ]) {
    test(`${message.type} ${message.code || ''} ends the session without a toast`, async () => {
      const socket = FakeSocket.last;
      const before = toasts.length;
      await handleServerMessage(message);
      await settle();
      assert.equal(ui.authScreen.hidden, false);
      assert.equal(ui.authMessage.textContent, expected);
      assert.deepEqual(socket.closedWith, { code: 1000, reason: 'auth expired' });
      assert.equal(toasts.length, before);
      socket.serverClose(1000);
      assert.equal(state.reconnectTimer, null);
    });
  }

  test('other message types reach their registered handlers; unknown types and bad frames are ignored', async () => {
    const calls = recordConnection(['dm-message', 'voice-switched']);
    const socket = FakeSocket.last;
    socket.receive({ type: 'dm-message', message: { id: 1 } });
    socket.receive({ type: 'voice-switched', channel: null, peers: [] });
    socket.receive({ type: 'no-such-type' });
    socket.receive('not json');
    socket.receive('[1,2]');
    await settle();
    assert.deepEqual(calls.map(([name]) => name), ['dm-message', 'voice-switched']);
    assert.equal(state.ws, socket);
  });

  // push, then the account's nickname, avatar and admin flag
  const ownProfilePushes = [
    [{ type: 'account-profile', account: { ...USER, isAdmin: true } }, ['Аня', 'old.png', true]],
    [{ type: 'profile-saved', account: { ...USER, nickname: 'Анна', avatar: 'data:image/jpeg;base64,AA' } }, ['Анна', 'data:image/jpeg;base64,AA', false]],
    [{ type: 'profile-saved', profile: { name: 'Нюра', avatar: 'a.png' } }, ['Нюра', 'a.png', false]],
    [{ type: 'profile-saved', profile: { name: 'Нюра' } }, ['Нюра', '', false]],
    [{ type: 'profile-saved', profile: { name: 42, avatar: null } }, ['Аня', '', false]],
    [{ type: 'account-profile', profile: { name: 'Нюра' } }, ['Аня', 'old.png', false]],
    [{ type: 'profile-saved' }, ['Аня', 'old.png', false]],
  ];
  for (const [push, [nickname, avatar, isAdmin]] of ownProfilePushes) {
    test(`own profile push ${JSON.stringify(push)} updates the account, the own name and the voice card`, async () => {
      state.account = { ...state.account, avatar: 'old.png' };
      const calls = recordOperations(['applyProfileUi', 'refreshOwnParticipant']);
      FakeSocket.last.receive(push);
      await settle();
      assert.deepEqual(
        [state.account.nickname, state.account.avatar, state.account.isAdmin, state.selfName],
        [nickname, avatar, isAdmin, nickname],
      );
      const applied = push.account || push.type === 'profile-saved' && push.profile;
      assert.deepEqual(calls.map(([name]) => name), applied ? ['applyProfileUi', 'refreshOwnParticipant'] : []);
    });
  }
});

describe('reconnect restores the context', () => {
  test('an open DM is reopened, then voice is asked to rejoin without changing the view', async (t) => {
    t.mock.timers.enable({ apis: ['setTimeout', 'setInterval'] });
    const calls = recordOperations(['openDm', 'rejoinVoiceAfterReconnect', 'setContentView']);
    signIn();
    connect();
    welcome();
    await settle();
    state.activeChat = { kind: 'dm', id: 3, name: 'Боб' };
    FakeSocket.last.serverClose(1006);
    t.mock.timers.tick(1200);
    calls.length = 0;
    welcome();
    await settle();
    assert.deepEqual(calls, [['openDm', 3], ['rejoinVoiceAfterReconnect', { preserveView: true }]]);
  });
});

describe('controls and unload', () => {
  test('voice controls follow the connection and the joined channel', () => {
    const calls = recordOperations(['setChatComposerEnabled']);
    state.activeVoiceChannel = { id: 1 };
    setControlsConnected(true);
    assert.deepEqual([ui.muteBtn.disabled, ui.deafenBtn.disabled, ui.pttBtn.disabled, ui.cameraBtn.disabled, ui.shareScreenBtn.disabled, ui.leaveVoiceBtn.disabled],
      [false, false, false, false, false, false]);
    assert.equal(ui.createRoomBtn.disabled, true);
    state.shareBusy = true;
    setControlsConnected(true);
    assert.deepEqual([ui.cameraBtn.disabled, ui.shareScreenBtn.disabled, ui.muteBtn.disabled], [true, true, false]);
    state.activeVoiceChannel = null;
    state.voiceSwitchPendingId = 4;
    setControlsConnected(true);
    assert.deepEqual([ui.muteBtn.disabled, ui.leaveVoiceBtn.disabled], [true, false]);
    setControlsConnected(false);
    assert.equal(ui.muteBtn.disabled, true);
    assert.deepEqual(calls.map(([, enabled]) => enabled), [false, false, false, false]);
    state.activeChat = { kind: 'dm', id: 3 };
    setControlsConnected(true);
    assert.deepEqual(calls.at(-1), ['setChatComposerEnabled', true]);
  });

  test('leaving the page closes once with user disconnect, silently, and never reconnects', async () => {
    const calls = recordOperations(['releaseGlobalPttShortcut']);
    signIn();
    connect();
    welcome();
    await settle();
    const socket = FakeSocket.last;
    handlePageHide();
    assert.deepEqual(socket.closedWith, { code: 1000, reason: 'user disconnect' });
    assert.deepEqual(sounds, ['join']);
    assert.deepEqual(calls, [['releaseGlobalPttShortcut']]);
    socket.serverClose(1000);
    assert.equal(state.reconnectTimer, null);
  });
});
