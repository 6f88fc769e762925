import { test, describe, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { setupPage, stubFetch, jsonResponse, recordOperations, FakeSocket, settle } from './session-fixture.mjs';
import { state, ui } from '../../core/shared.js';
import { STORAGE_KEYS } from '../../core/settings-store.js';
import {
  restoreSession, submitLogin, submitRegistration, submitPasswordChange, logoutAccount, handleExpiredSession,
  registrationProblem, newPasswordProblem, initSession, showAuthScreen,
} from '../../core/session.js';
import { stopPing, clearReconnectTimer } from '../../core/realtime.js';

const USER = { id: 7, login: 'anna', nickname: 'Аня', avatar: '', about: '', activityType: '', activityText: '', isAdmin: false, mustChangePassword: false, friendCode: '425170' };

function visibleScreen() {
  return ['authScreen', 'passwordChangeScreen', 'appShell'].filter((name) => !ui[name].hidden);
}

function statusText() {
  return ui.connectionStatus.textContent;
}

beforeEach(() => {
  setupPage();
  FakeSocket.reset();
  globalThis.WebSocket = FakeSocket;
});

afterEach(() => {
  stopPing();
  clearReconnectTimer();
});

describe('registration and password checks', () => {
  const ok = { login: 'anna_1', nickname: 'Аня', password: 'secret-123', confirmation: 'secret-123' };
  const cases = [
    [{ login: 'an' }, 'Логин: 3–32 символа, только латиница, цифры, точка, дефис и _'],
    [{ login: 'анна' }, 'Логин: 3–32 символа, только латиница, цифры, точка, дефис и _'],
    [{ login: 'a'.repeat(33) }, 'Логин: 3–32 символа, только латиница, цифры, точка, дефис и _'],
    [{ login: 'an na' }, 'Логин: 3–32 символа, только латиница, цифры, точка, дефис и _'],
    [{ nickname: 'А' }, 'Никнейм должен содержать минимум 2 символа'],
    [{ login: 'Anna', nickname: 'anna' }, 'Логин и никнейм должны отличаться'],
    [{ password: 'short', confirmation: 'short' }, 'Пароль должен содержать минимум 8 символов'],
    [{ confirmation: 'secret-124' }, 'Пароли не совпадают'],
    // the first failing check wins
    [{ login: 'x', nickname: '', password: '' }, 'Логин: 3–32 символа, только латиница, цифры, точка, дефис и _'],
    [{}, ''],
    [{ login: 'a.b-c_9' }, ''],
  ];
  for (const [changes, message] of cases) {
    test(`${JSON.stringify(changes)} -> ${message || 'accepted'}`, () => {
      assert.equal(registrationProblem({ ...ok, ...changes }), message);
    });
  }

  test('new password checks in order', () => {
    assert.equal(newPasswordProblem('short', 'other'), 'Пароль должен содержать минимум 8 символов');
    assert.equal(newPasswordProblem('x'.repeat(129), 'y'), 'Пароль слишком длинный');
    assert.equal(newPasswordProblem('long enough', 'long enougH'), 'Пароли не совпадают');
    assert.equal(newPasswordProblem('long enough', 'long enough'), '');
  });
});

describe('restoring the session at start', () => {
  function storeSession({ cache = true } = {}) {
    localStorage.setItem(STORAGE_KEYS.sessionToken, 'tok-1');
    if (cache) localStorage.setItem(STORAGE_KEYS.accountCache, JSON.stringify(USER));
  }

  test('no stored token: nothing is asked', async () => {
    const requests = stubFetch(() => jsonResponse(200, { user: USER }));
    assert.equal(await restoreSession(), false);
    assert.equal(requests.length, 0);
  });

  test('a valid token shows the application', async () => {
    storeSession({ cache: false });
    const requests = stubFetch(() => jsonResponse(200, { user: USER }));
    assert.equal(await restoreSession(), true);
    assert.equal(requests[0].headers.Authorization, 'Bearer tok-1');
    assert.deepEqual(visibleScreen(), ['appShell']);
    assert.equal(state.authenticated, true);
  });

  test('a temporary password shows the password-change screen', async () => {
    storeSession();
    stubFetch(() => jsonResponse(200, { user: { ...USER, mustChangePassword: true } }));
    assert.equal(await restoreSession(), true);
    assert.deepEqual(visibleScreen(), ['passwordChangeScreen']);
    assert.equal(ui.passwordChangeMessage.textContent, 'Нужно заменить временный пароль перед подключением к каналам.');
  });

  const offlineCases = [
    ['server unreachable', () => { throw new TypeError('fetch failed'); }],
    ['server failing with 503', () => jsonResponse(503, { detail: 'Сервис перезапускается' })],
    ['server answering 200 without a user', () => jsonResponse(200, {})],
  ];
  for (const [name, reply] of offlineCases) {
    test(`${name} with a cached account: offline start, token kept`, async () => {
      storeSession();
      stubFetch(reply);
      assert.equal(await restoreSession(), true);
      assert.deepEqual(visibleScreen(), ['appShell']);
      assert.equal(statusText(), 'Сервер недоступен');
      assert.ok(ui.connectionStatus.classList.contains('offline'));
      assert.equal(state.account.login, 'anna');
      assert.equal(state.authenticated, true);
      assert.equal(localStorage.getItem(STORAGE_KEYS.sessionToken), 'tok-1');
    });
  }

  // The packaged page of a host whose configuration is missing its key (or a test's host before its own
  // configuration arrives) never reaches a server: the stored session must survive it.
  test('a page without a server key: offline start that says why, token and cache kept, nothing sent', async () => {
    setupPage({ config: { serverUrl: 'http://127.0.0.1:8600', serverKey: '' } });
    storeSession();
    const requests = stubFetch(() => jsonResponse(401, { detail: 'Сессия истекла' }));
    assert.equal(await restoreSession(), true);
    assert.equal(requests.length, 0);
    assert.deepEqual(visibleScreen(), ['appShell']);
    assert.equal(statusText(), 'Клиент не настроен: отсутствует SERVER_KEY');
    assert.equal(localStorage.getItem(STORAGE_KEYS.sessionToken), 'tok-1');
    assert.equal(JSON.parse(localStorage.getItem(STORAGE_KEYS.accountCache)).login, 'anna');
  });

  test('server unreachable with a cached temporary-password account: the password screen, offline', async () => {
    localStorage.setItem(STORAGE_KEYS.sessionToken, 'tok-1');
    localStorage.setItem(STORAGE_KEYS.accountCache, JSON.stringify({ ...USER, mustChangePassword: true }));
    stubFetch(() => { throw new TypeError('fetch failed'); });
    assert.equal(await restoreSession(), true);
    assert.deepEqual(visibleScreen(), ['passwordChangeScreen']);
    assert.equal(ui.passwordChangeMessage.textContent, 'Сервер недоступен. Для смены временного пароля нужно восстановить соединение.');
  });

  const signOutCases = [
    ['unreachable without a cache', { cache: false }, () => { throw new TypeError('fetch failed'); }],
    ['unreachable with an unusable cache', { cache: 'broken' }, () => { throw new TypeError('fetch failed'); }],
    ['a refused token', { cache: true }, () => jsonResponse(401, { detail: 'Сессия истекла' })],
    ['a forbidden token', { cache: true }, () => jsonResponse(403, { detail: 'Нет доступа' })],
  ];
  for (const [name, { cache }, reply] of signOutCases) {
    test(`${name}: signed out, token and cache removed`, async () => {
      storeSession({ cache: cache === true });
      if (cache === 'broken') localStorage.setItem(STORAGE_KEYS.accountCache, JSON.stringify({ login: 'anna' }));
      stubFetch(reply);
      assert.equal(await restoreSession(), false);
      assert.equal(localStorage.getItem(STORAGE_KEYS.sessionToken), null);
      assert.equal(localStorage.getItem(STORAGE_KEYS.accountCache), null);
      assert.equal(state.authenticated, false);
    });
  }
});

describe('sign-in and registration forms', () => {
  beforeEach(() => {
    initSession();
    showAuthScreen('login');
  });

  test('empty fields are refused locally', async () => {
    const requests = stubFetch(() => jsonResponse(200, {}));
    ui.loginLoginInput.value = '   ';
    ui.loginPasswordInput.value = 'x';
    await submitLogin();
    assert.equal(ui.authMessage.textContent, 'Введи логин и пароль');
    assert.equal(requests.length, 0);
  });

  test('a refused sign-in shows the server text and keeps what was typed', async () => {
    stubFetch(() => jsonResponse(401, { detail: 'Неверный логин или пароль' }));
    ui.loginLoginInput.value = ' anna ';
    ui.loginPasswordInput.value = 'wrong pass';
    await submitLogin();
    assert.equal(ui.authMessage.textContent, 'Неверный логин или пароль');
    assert.equal(ui.authMessage.classList.contains('success'), false);
    assert.equal(ui.loginLoginInput.value, ' anna ');
    assert.equal(ui.loginPasswordInput.value, 'wrong pass');
    assert.equal(state.authBusy, false);
    assert.equal(ui.loginSubmitBtn.disabled, false);
  });

  test('a reply without a token is reported as incomplete; no answer shows the network text', async () => {
    stubFetch(() => jsonResponse(200, { user: USER }));
    ui.loginLoginInput.value = 'anna';
    ui.loginPasswordInput.value = 'pw';
    await submitLogin();
    assert.equal(ui.authMessage.textContent, 'Сервер вернул неполные данные аккаунта');
    assert.equal(localStorage.getItem(STORAGE_KEYS.sessionToken), null);

    ui.loginPasswordInput.value = 'pw';
    stubFetch(() => { throw Object.assign(new Error(''), {}); });
    await submitLogin();
    assert.equal(ui.authMessage.textContent, 'Не удалось связаться с сервером');
  });

  test('a successful sign-in stores the token, shows the app and connects; a second submit while busy is ignored', async () => {
    let release;
    const requests = stubFetch(() => new Promise((resolve) => { release = () => resolve(jsonResponse(200, { token: 'tok-9', user: USER })); }));
    const devices = recordOperations(['refreshDevices']);
    localStorage.setItem(STORAGE_KEYS.legacyProfile, JSON.stringify({ name: 'Старый' }));
    ui.loginLoginInput.value = 'anna';
    ui.loginPasswordInput.value = 'secret-123';
    const first = submitLogin();
    await submitLogin();
    assert.equal(ui.authMessage.textContent, 'Входим…');
    assert.ok(ui.authMessage.classList.contains('success'));
    assert.equal(ui.registerTabBtn.disabled, true);
    release();
    await first;
    assert.equal(requests.length, 1);
    assert.deepEqual(JSON.parse(requests[0].body), { login: 'anna', password: 'secret-123' });
    assert.equal(requests[0].headers.Authorization, undefined);
    assert.equal(ui.loginPasswordInput.value, '');
    assert.equal(localStorage.getItem(STORAGE_KEYS.sessionToken), 'tok-9');
    assert.equal(localStorage.getItem(STORAGE_KEYS.legacyProfile), null);
    assert.deepEqual(visibleScreen(), ['appShell']);
    assert.deepEqual(devices[0], ['refreshDevices', true]);
    assert.equal(FakeSocket.all.length, 1);
    assert.equal(FakeSocket.last.url, 'ws://127.0.0.1:8600/ws');
    assert.equal(ui.loginSubmitBtn.disabled, false);
  });

  test('registration: a local refusal sends nothing; a server refusal keeps the fields', async () => {
    const requests = stubFetch(() => jsonResponse(409, { detail: 'Этот логин уже занят' }));
    ui.registerLoginInput.value = 'Anna';
    ui.registerNicknameInput.value = 'anna';
    ui.registerPasswordInput.value = 'secret-123';
    ui.registerPasswordConfirmInput.value = 'secret-123';
    await submitRegistration();
    assert.equal(ui.authMessage.textContent, 'Логин и никнейм должны отличаться');
    assert.equal(requests.length, 0);

    ui.registerNicknameInput.value = ' Аня ';
    await submitRegistration();
    assert.equal(ui.authMessage.textContent, 'Этот логин уже занят');
    assert.deepEqual(JSON.parse(requests[0].body), { login: 'Anna', password: 'secret-123', nickname: 'Аня' });
    assert.equal(ui.registerPasswordInput.value, 'secret-123');
    assert.equal(ui.registerPasswordConfirmInput.value, 'secret-123');
  });

  test('a temporary password after sign-in leads to the password-change screen without connecting', async () => {
    stubFetch(() => jsonResponse(200, { token: 'tok-3', user: { ...USER, mustChangePassword: true } }));
    ui.loginLoginInput.value = 'anna';
    ui.loginPasswordInput.value = 'temp-pass';
    await submitLogin();
    assert.deepEqual(visibleScreen(), ['passwordChangeScreen']);
    assert.equal(ui.passwordChangeMessage.textContent, 'Вход выполнен по временному паролю. Теперь задай новый постоянный пароль.');
    assert.equal(FakeSocket.all.length, 0);
  });

  test('the sign-in screen pre-fills an empty nickname from the older version', () => {
    localStorage.setItem(STORAGE_KEYS.legacyProfile, JSON.stringify({ name: ' Старый ник ' }));
    ui.registerNicknameInput.value = '';
    showAuthScreen('register');
    assert.equal(ui.registerNicknameInput.value, 'Старый ник');
    assert.equal(ui.registerForm.hidden, false);
    assert.equal(ui.loginForm.hidden, true);
    assert.ok(ui.registerTabBtn.classList.contains('active'));
  });
});

describe('password change', () => {
  beforeEach(() => {
    state.sessionToken = 'tok-1';
    localStorage.setItem(STORAGE_KEYS.sessionToken, 'tok-1');
  });

  test('success applies the reply, shows the app and connects', async () => {
    const requests = stubFetch(() => jsonResponse(200, {}));
    state.account = { ...USER, mustChangePassword: true };
    state.authenticated = true;
    ui.newPasswordInput.value = 'new-secret-1';
    ui.newPasswordConfirmInput.value = 'new-secret-1';
    await submitPasswordChange();
    assert.equal(requests[0].method, 'PATCH');
    assert.deepEqual(JSON.parse(requests[0].body), { newPassword: 'new-secret-1' });
    assert.equal(state.account.mustChangePassword, false);
    assert.equal(ui.passwordChangeMessage.textContent, 'Пароль изменён');
    assert.deepEqual(visibleScreen(), ['appShell']);
    assert.equal(FakeSocket.all.length, 1);
    assert.equal(ui.changePasswordBtn.disabled, false);
  });

  test('a refused session ends it; another failure keeps the screen and fields', async () => {
    showAuthScreen();
    state.account = { ...USER, mustChangePassword: true };
    state.authenticated = true;
    ui.newPasswordInput.value = 'new-secret-1';
    ui.newPasswordConfirmInput.value = 'new-secret-1';
    stubFetch(() => jsonResponse(400, {}));
    await submitPasswordChange();
    assert.equal(ui.passwordChangeMessage.textContent, 'HTTP 400');
    assert.equal(ui.newPasswordInput.value, 'new-secret-1');

    stubFetch(() => jsonResponse(401, { detail: 'Сессия истекла. Войди в аккаунт снова.' }));
    await submitPasswordChange();
    assert.deepEqual(visibleScreen(), ['authScreen']);
    assert.equal(ui.authMessage.textContent, 'Сессия истекла. Войди в аккаунт снова.');
    assert.equal(localStorage.getItem(STORAGE_KEYS.sessionToken), null);
  });
});

describe('ending the session', () => {
  test('sign-out is local first: a failing logout request still signs out', async () => {
    const calls = recordOperations(['closeSettingsModal', 'closeProfileModal']);
    stubFetch(() => { throw new TypeError('fetch failed'); });
    state.sessionToken = 'tok-1';
    localStorage.setItem(STORAGE_KEYS.sessionToken, 'tok-1');
    state.account = { ...USER };
    state.authenticated = true;
    ui.loginPasswordInput.value = 'left over';
    await logoutAccount();
    assert.deepEqual(visibleScreen(), ['authScreen']);
    assert.equal(ui.authMessage.textContent, 'Ты вышел из аккаунта');
    assert.ok(ui.authMessage.classList.contains('success'));
    assert.equal(ui.loginPasswordInput.value, '');
    assert.equal(localStorage.getItem(STORAGE_KEYS.sessionToken), null);
    assert.deepEqual(calls.map(([name]) => name), ['closeSettingsModal', 'closeProfileModal']);
    assert.equal(state.authBusy, false);
  });

  test('a logout request that never answers gives up after the time limit', async (t) => {
    t.mock.timers.enable({ apis: ['setTimeout'] });
    stubFetch((url, init) => new Promise((resolve, reject) => {
      init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
    }));
    state.sessionToken = 'tok-1';
    state.account = { ...USER };
    state.authenticated = true;
    const done = logoutAccount();
    await settle();
    assert.deepEqual(visibleScreen().includes('authScreen'), false);
    t.mock.timers.tick(30000);
    await done;
    assert.deepEqual(visibleScreen(), ['authScreen']);
    assert.equal(ui.authMessage.textContent, 'Ты вышел из аккаунта');
  });

  test('expiry closes the socket once, cleans up and shows the sign-in message; a second call is harmless', () => {
    state.sessionToken = 'tok-1';
    state.account = { ...USER };
    state.authenticated = true;
    const socket = new FakeSocket('ws://x/ws');
    socket.readyState = 1;
    state.ws = socket;
    handleExpiredSession();
    handleExpiredSession('Сессия истекла. Войди в аккаунт снова.');
    assert.deepEqual(socket.closedWith, { code: 1000, reason: 'auth expired' });
    assert.equal(state.ws, null);
    assert.deepEqual(visibleScreen(), ['authScreen']);
    assert.equal(ui.authMessage.textContent, 'Сессия истекла. Войди в аккаунт снова.');
    assert.equal(statusText(), 'Не подключено');
    assert.equal(state.authenticated, false);
  });
});
