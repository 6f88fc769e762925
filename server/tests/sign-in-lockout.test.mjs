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

describe('the wait after failed sign-ins from one address', { skip, timeout: 60_000 }, () => {
  let server;
  let owner;
  // The server's clock is moved by the test instead of waiting; default limits: 3 failures go free.
  before(async () => {
    server = await startServer({ fastPasswords: true, extraArgs: ['--trusted-proxy', '127.0.0.1', '--test-clock'] });
    owner = { login: uniqueLogin(), password: 'owner password 1' };
    assertOk(await api(server, 'POST', '/api/auth/register', {
      body: { login: owner.login, nickname: 'Хозяин', password: owner.password }, headers: from('10.1.0.1'),
    }));
  });
  after(() => server?.stop());

  // A guess at another login each time: the wait holds the address, whatever it tries.
  let guesses = 0;
  const guess = (address) => signInFrom(server, address, `guess${(guesses += 1)}`, 'wrong password');
  const assertWaiting = (res, seconds) => {
    assertRefused(res, 429, `Слишком много неудачных попыток входа. Следующая попытка через ${seconds} с.`);
    assert.equal(res.headers.get('retry-after'), String(seconds));
  };

  it('doubles from one second up to a minute, holds back only that address, and a success clears it', async () => {
    const address = '10.1.0.66';
    for (let i = 0; i < 3; i += 1) assertRefused(await guess(address), 401, 'Неверный логин или пароль');
    const waits = [1, 2, 4, 8, 16, 32, 60, 60];
    for (const seconds of waits) {
      assertRefused(await guess(address), 401, 'Неверный логин или пароль');
      // Even the right password waits: the attempt is not made.
      assertWaiting(await signInFrom(server, address, owner.login, owner.password), seconds);
      // The owner signs in from elsewhere meanwhile, as if nothing happened.
      assertOk(await signInFrom(server, '10.1.0.1', owner.login, owner.password));
      if (seconds > 1) {
        await server.advanceClock((seconds - 1) * 1000);
        assertWaiting(await guess(address), 1);
      }
      await server.advanceClock(1000);
    }
    assertOk(await signInFrom(server, address, owner.login, owner.password));
    for (let i = 0; i < 3; i += 1) assertRefused(await guess(address), 401, 'Неверный логин или пароль');
  });

  it('forgets an address a quarter of an hour after its last failure', async () => {
    const address = '10.1.0.77';
    for (let i = 0; i < 4; i += 1) assertRefused(await guess(address), 401, 'Неверный логин или пароль');
    assertWaiting(await guess(address), 1);
    await server.advanceClock(15 * 60 * 1000);
    for (let i = 0; i < 3; i += 1) assertRefused(await guess(address), 401, 'Неверный логин или пароль');
    assertRefused(await guess(address), 401, 'Неверный логин или пароль');
    assertWaiting(await guess(address), 1);
  });
});
