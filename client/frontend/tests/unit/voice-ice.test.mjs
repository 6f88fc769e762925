import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fetchIceServers, IceServersFailure, normalizeIceServers, stunOnly } from '../../voice/ice.js';
import { createCallIceServers, credentialExpiryMs, RENEW_BEFORE_EXPIRY_MS } from '../../voice/call-ice-servers.js';

function reply(status, body) {
  return new Response(body === undefined ? 'not json' : JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
}

test('the TURN request goes to the REST base of the realtime address with both headers', async () => {
  const seen = [];
  const fetchFn = async (url, init) => { seen.push({ url, headers: init.headers }); return reply(200, { iceServers: [{ urls: 'stun:turn.local:3478' }] }); };
  const list = await fetchIceServers('wss://chat.example:8443/ws', 'k'.repeat(48), 'tok', { fetchFn });
  assert.deepEqual(list, [{ urls: ['stun:turn.local:3478'] }]);
  assert.deepEqual(seen, [{ url: 'https://chat.example:8443/api/turn', headers: { 'X-Server-Key': 'k'.repeat(48), Authorization: 'Bearer tok' } }]);
});

test('TURN failures: the detail, the login text for 401 (marked), the status otherwise; no list means none', async () => {
  const cases = [
    [reply(401, {}), { message: 'Нужно войти в аккаунт снова', authRequired: true }],
    [reply(401, { detail: 'Сессия истекла' }), { message: 'Сессия истекла', authRequired: true }],
    [reply(403, { detail: 'Сначала смени пароль' }), { message: 'Сначала смени пароль', authRequired: false }],
    [reply(502), { message: 'TURN API: HTTP 502', authRequired: false }],
  ];
  for (const [answer, expected] of cases) {
    await assert.rejects(fetchIceServers('ws://h/ws', 'k', 't', { fetchFn: async () => answer }), (error) => {
      assert.deepEqual({ message: error.message, authRequired: error.authRequired }, expected);
      return true;
    });
  }
  await assert.rejects(fetchIceServers('ws://h/ws', 'k', 't', { fetchFn: async () => { throw new TypeError('fetch failed'); } }),
    (error) => error.message === '' && !error.authRequired);
  assert.deepEqual(await fetchIceServers('ws://h/ws', 'k', 't', { fetchFn: async () => reply(200, {}) }), []);
});

// The host's engine has no AbortSignal.timeout; the request must neither need it nor outlive its limit.
test('without AbortSignal.timeout a TURN request that never answers is given up at its limit; an answered one is never aborted later', async (t) => {
  const saved = Object.getOwnPropertyDescriptor(AbortSignal, 'timeout');
  delete AbortSignal.timeout;
  t.after(() => Object.defineProperty(AbortSignal, 'timeout', saved));
  t.mock.timers.enable({ apis: ['setTimeout'] });

  let hungSignal;
  const hung = (url, init) => {
    hungSignal = init.signal;
    return new Promise((resolve, reject) => init.signal.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError'))));
  };
  const pending = fetchIceServers('ws://h/ws', 'k', 't', { fetchFn: hung, timeoutMs: 5000 });
  t.mock.timers.tick(4999);
  assert.equal(hungSignal.aborted, false);
  t.mock.timers.tick(1);
  await assert.rejects(pending, (error) => error instanceof IceServersFailure && error.message === '' && !error.authRequired);

  let answeredSignal;
  const answered = async (url, init) => { answeredSignal = init.signal; return reply(200, { iceServers: [{ urls: 'stun:s' }] }); };
  assert.deepEqual(await fetchIceServers('ws://h/ws', 'k', 't', { fetchFn: answered, timeoutMs: 5000 }), [{ urls: ['stun:s'] }]);
  t.mock.timers.tick(10000);
  assert.equal(answeredSignal.aborted, false);
});

test('only usable ICE entries reach the peer connection', () => {
  const turn = { urls: ['turn:t:3478?transport=udp', 'turns:t:5349'], username: '1700:42', credential: 'c2VjcmV0' };
  const cases = [
    [[turn], [turn]],
    [[{ urls: 'stun:s:3478' }], [{ urls: ['stun:s:3478'] }]],
    [[{ urls: ['http://evil', 'stun:s'] }], [{ urls: ['stun:s'] }]],
    // TURN without credentials keeps only its STUN addresses, or goes.
    [[{ urls: ['turn:t', 'stun:s'] }], [{ urls: ['stun:s'] }]],
    [[{ urls: ['turn:t'], username: 'u' }], []],
    [[null, 7, { urls: 42 }, { urls: [] }, { urls: ['stun:' + 'x'.repeat(600)] }], []],
    ['not a list', []],
  ];
  for (const [input, expected] of cases) assert.deepEqual(normalizeIceServers(input), expected, JSON.stringify(input).slice(0, 80));
  assert.equal(normalizeIceServers(Array.from({ length: 40 }, () => ({ urls: 'stun:s' }))).length, 16);
});

test('without a relay only the STUN addresses stay, without credentials', () => {
  const list = [
    { urls: ['stun:a', 'turn:a'], username: 'u', credential: 'c' },
    { urls: ['turns:b'], username: 'u', credential: 'c' },
    { urls: 'stuns:c' },
  ];
  assert.deepEqual(stunOnly(list), [{ urls: ['stun:a'] }, { urls: ['stuns:c'] }]);
  assert.deepEqual([stunOnly(undefined), stunOnly([null, { urls: 5 }])], [[], []]);
});

test('the call\'s ICE list: bindings are checked, a failure falls back to the STUN addresses last given, forget clears it', async () => {
  assert.throws(() => createCallIceServers({ state: {}, fetchIceServers() {} }), /handleExpiredSession/);
  const state = { iceServers: [] };
  let answer = async () => [{ urls: ['stun:s'] }, { urls: ['turn:t'], username: 'u', credential: 'c' }];
  const ice = createCallIceServers({ state, fetchIceServers: () => answer(), handleExpiredSession() {}, warn() {} });
  assert.deepEqual(await ice.ready(), [], 'nothing asked yet');
  await ice.renew();
  assert.equal(state.iceServers.length, 2);
  answer = async () => { throw new IceServersFailure('TURN API: HTTP 500', { status: 500 }); };
  assert.deepEqual(await ice.renew(), [{ urls: ['stun:s'] }]);
  ice.forget();
  assert.deepEqual([state.iceServers, await ice.ready()], [[], []]);
  assert.deepEqual(await ice.renew(), [{ urls: ['stun:s'] }], 'the STUN addresses outlive a leave');
});

test('a new connection late in a long call gets a fresh credential first, asked for once however many wait', async () => {
  const relay = (expirySeconds) => [{ urls: ['turn:t'], username: `${expirySeconds}:5`, credential: 'c' }];
  assert.equal(credentialExpiryMs([{ urls: ['stun:s'] }, ...relay(200), ...relay(100)]), 100_000);
  assert.equal(credentialExpiryMs([{ urls: ['stun:s'] }, { urls: ['turn:t'], username: 'name', credential: 'c' }]), null);
  const state = { iceServers: [] };
  let clock = 0;
  let asked = 0;
  const ice = createCallIceServers({
    state, handleExpiredSession() {}, now: () => clock,
    fetchIceServers: async () => { asked += 1; return relay(Math.floor(clock / 1000) + 3600); },
  });
  await ice.renew();
  clock = 3600_000 - RENEW_BEFORE_EXPIRY_MS - 1;
  await ice.ready();
  assert.equal(asked, 1, 'a credential well within its life is kept');
  clock += 2;
  const lists = await Promise.all([ice.ready(), ice.ready(), ice.ready()]);
  assert.equal(asked, 2);
  assert.deepEqual(lists, [state.iceServers, state.iceServers, state.iceServers]);
  assert.equal(credentialExpiryMs(state.iceServers), Math.floor(clock / 1000) * 1000 + 3600_000);
  ice.forget();
  clock += 10 * 3600_000;
  await ice.ready();
  assert.equal(asked, 2, 'out of voice nothing is asked');
});
