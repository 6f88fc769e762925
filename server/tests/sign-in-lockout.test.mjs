// A stranger who fails to sign in as somebody else, from as many addresses as it likes, locks out only
// strangers: the owner, signing in from an address it used before, still gets its password checked.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, api, uniqueLogin, assertOk, assertRefused, binaryMissingReason } from './lib/fixtures.mjs';

const skip = binaryMissingReason();

const from = (address) => ({ 'X-Forwarded-For': address });
const signInFrom = (server, address, login, password) => api(server, 'POST', '/api/auth/login', {
  body: { login, password }, headers: from(address),
});

describe('sign-in lockout', { skip, timeout: 60_000 }, () => {
  let server;
  // The test's own address is a trusted proxy, so each request names its client. Scaled down: 5 failures
  // per login from anywhere, 1 per address and login, in 15 minutes.
  before(async () => {
    server = await startServer({ fastPasswords: true, extraArgs: ['--trusted-proxy', '127.0.0.1', '--rate-limit-scale', '0.1'] });
  });
  after(() => server?.stop());

  it('lets the owner in from a known address while a stranger has used up the login\'s failures', async () => {
    const login = uniqueLogin();
    const password = 'owner password 1';
    assertOk(await api(server, 'POST', '/api/auth/register', {
      body: { login, nickname: 'Владелец', password }, headers: from('10.0.1.1'),
    }));
    assertOk(await signInFrom(server, '10.0.1.1', login, password));
    for (let i = 1; i <= 5; i += 1) {
      assertRefused(await signInFrom(server, `10.0.2.${i}`, login, `guess ${i}`), 401, 'Неверный логин или пароль');
    }
    // The login's failures are used up: a new address is refused even with the right password.
    const stranger = await signInFrom(server, '10.0.3.1', login, password);
    assertRefused(stranger, 429, 'Слишком много попыток входа. Попробуй позже.');
    assert.ok(Number(stranger.headers.get('retry-after')) > 0);
    const owner = assertOk(await signInFrom(server, '10.0.1.1', login, password));
    assert.equal(owner.user.login, login);
  });
});
