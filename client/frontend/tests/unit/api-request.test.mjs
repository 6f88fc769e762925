import { test, describe, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { setupPage, stubFetch, jsonResponse, TEST_KEY } from './session-fixture.mjs';
import { state } from '../../core/shared.js';
import { apiRequest, RequestFailure } from '../../core/api.js';

async function failureOf(promise) {
  try {
    await promise;
  } catch (error) {
    assert.ok(error instanceof RequestFailure, `expected a request failure, got ${error}`);
    return { message: error.message, status: error.status, authRequired: error.authRequired, network: error.network };
  }
  assert.fail('the request did not fail');
}

describe('apiRequest failure mapping', () => {
  beforeEach(() => {
    setupPage();
    state.sessionToken = 'tok-1';
  });

  const cases = [
    {
      name: '401 on a signed-in request ends the session',
      reply: () => jsonResponse(401, { detail: 'Сессия недействительна' }),
      options: {},
      failure: { message: 'Сессия недействительна', status: 401, authRequired: true, network: false },
    },
    {
      name: '401 on sign-in is an ordinary failure showing the detail',
      reply: () => jsonResponse(401, { detail: 'Неверный логин или пароль' }),
      options: { method: 'POST', body: { login: 'a', password: 'b' }, authenticated: false },
      failure: { message: 'Неверный логин или пароль', status: 401, authRequired: false, network: false },
    },
    {
      name: '500 with an HTML body fails with the status',
      reply: () => new Response('<html><body>Internal error</body></html>', { status: 500, headers: { 'Content-Type': 'text/html' } }),
      options: {},
      failure: { message: 'HTTP 500', status: 500, authRequired: false, network: false },
    },
    {
      name: '502 with an empty detail fails with the status',
      reply: () => jsonResponse(502, { detail: '   ' }),
      options: {},
      failure: { message: 'HTTP 502', status: 502, authRequired: false, network: false },
    },
    {
      name: 'a list of validation problems is joined into one text',
      reply: () => jsonResponse(422, { detail: [{ msg: 'login too short' }, { msg: 'password too short' }] }),
      options: { method: 'POST', body: {}, authenticated: false },
      failure: { message: 'login too short; password too short', status: 422, authRequired: false, network: false },
    },
    {
      name: 'no answer at all is a network failure',
      reply: () => { throw new TypeError('fetch failed'); },
      options: {},
      failure: { message: 'Не удалось связаться с сервером', status: undefined, authRequired: false, network: true },
    },
  ];
  for (const { name, reply, options, failure } of cases) {
    test(name, async () => {
      stubFetch(reply);
      assert.deepEqual(await failureOf(apiRequest('/api/social', options)), failure);
    });
  }

  test('a 204 reply and a non-JSON 2xx reply both read as an empty object', async () => {
    stubFetch(() => new Response(null, { status: 204 }));
    assert.deepEqual(await apiRequest('/api/auth/logout', { method: 'POST' }), {});
    stubFetch(() => new Response('OK', { status: 200 }));
    assert.deepEqual(await apiRequest('/api/social'), {});
    stubFetch(() => new Response('null', { status: 200 }));
    assert.deepEqual(await apiRequest('/api/social'), {});
  });

  test('a key of CHANGE_ME or no key fails before any traffic', async () => {
    const requests = stubFetch(() => jsonResponse(200, {}));
    for (const serverKey of ['CHANGE_ME', '', '   ', undefined]) {
      globalThis.MURMELO_CONFIG = { serverUrl: 'http://127.0.0.1:8600', serverKey };
      assert.deepEqual(await failureOf(apiRequest('/api/social')), {
        message: 'Клиент не настроен: отсутствует SERVER_KEY', status: undefined, authRequired: false, network: false,
      });
    }
    assert.equal(requests.length, 0);
  });

  test('a signed-in request without a token fails as sign-in needed, without traffic', async () => {
    const requests = stubFetch(() => jsonResponse(200, {}));
    state.sessionToken = '';
    assert.deepEqual(await failureOf(apiRequest('/api/social')), {
      message: 'Нужно войти в аккаунт', status: undefined, authRequired: true, network: false,
    });
    assert.equal(requests.length, 0);
  });

  test('a read that gets no answer in time fails as a network failure', async () => {
    stubFetch((url, init) => new Promise((resolve, reject) => {
      init.signal.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
    }));
    assert.deepEqual(await failureOf(apiRequest('/api/social', { timeoutMs: 30 })), {
      message: 'Не удалось связаться с сервером', status: undefined, authRequired: false, network: true,
    });
  });
});

describe('apiRequest headers and body', () => {
  beforeEach(() => setupPage());

  test('key on every request, session only when authenticated, content type only with a body', async () => {
    const requests = stubFetch(() => jsonResponse(200, { ok: true }));
    state.sessionToken = 'tok-2';
    assert.deepEqual(await apiRequest('/api/social'), { ok: true });
    await apiRequest('/api/auth/login', { method: 'POST', body: { login: 'anna', password: 'pw' }, authenticated: false });
    await apiRequest('/api/guilds/5', { method: 'DELETE' });

    assert.equal(requests[0].url, 'http://127.0.0.1:8600/api/social');
    assert.equal(requests[0].method, 'GET');
    assert.deepEqual(requests[0].headers, { 'X-Server-Key': TEST_KEY, Authorization: 'Bearer tok-2' });
    assert.equal(requests[0].body, undefined);

    assert.deepEqual(requests[1].headers, { 'X-Server-Key': TEST_KEY, 'Content-Type': 'application/json' });
    assert.equal(requests[1].body, JSON.stringify({ login: 'anna', password: 'pw' }));

    assert.equal(requests[2].method, 'DELETE');
    assert.deepEqual(requests[2].headers, { 'X-Server-Key': TEST_KEY, Authorization: 'Bearer tok-2' });
  });

  test('the base follows the configuration at every call', async () => {
    const requests = stubFetch(() => jsonResponse(200, {}));
    state.sessionToken = 't';
    globalThis.MURMELO_CONFIG = { serverUrl: 'https://chat.example', serverKey: TEST_KEY };
    await apiRequest('/api/social');
    assert.equal(requests[0].url, 'https://chat.example/api/social');
  });
});
