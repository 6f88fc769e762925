import { test, describe, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { hasHostBridge, invokeHost, hostAppVersion, createHostChannel, HostUnavailableError } from '../../utils/host.js';

afterEach(() => { delete globalThis.murmeloHost; });

describe('host bridge helper', () => {
  test('without a host every call falls back instead of throwing at random', async () => {
    for (const value of [undefined, null, {}, { invoke: 'not a function' }]) {
      if (value === undefined) delete globalThis.murmeloHost;
      else globalThis.murmeloHost = value;
      assert.equal(hasHostBridge(), false);
      await assert.rejects(invokeHost('finish_startup'), (error) => error instanceof HostUnavailableError && error.hostUnavailable);
      assert.equal(await hostAppVersion(), null);
      assert.equal(createHostChannel(() => {}), null);
    }
  });

  test('passes the command and its arguments through and returns the host result', async () => {
    const seen = [];
    globalThis.murmeloHost = { invoke: async (command, args) => { seen.push([command, args]); return { ok: 1 }; } };
    assert.equal(hasHostBridge(), true);
    assert.deepEqual(await invokeHost('open_external_url', { url: 'https://example.org' }), { ok: 1 });
    await invokeHost('finish_startup');
    await invokeHost('finish_startup', 'junk');
    assert.deepEqual(seen, [
      ['open_external_url', { url: 'https://example.org' }],
      ['finish_startup', {}],
      ['finish_startup', {}],
    ]);
  });

  test("the host's plain error text becomes an Error with that message", async () => {
    const cases = [
      [Promise.reject('Окно не найдено'), 'Окно не найдено'],
      [Promise.reject(new Error('готовая ошибка')), 'готовая ошибка'],
      [Promise.reject(null), 'Ошибка приложения'],
    ];
    for (const [outcome, message] of cases) {
      outcome.catch(() => {});
      globalThis.murmeloHost = { invoke: () => outcome };
      await assert.rejects(invokeHost('play_notification_sound', {}), (error) => error instanceof Error && error.message === message);
    }
  });

  test('the version is read from the host and blank or failing answers count as unknown', async () => {
    const cases = [[' 1.2.3 ', '1.2.3'], ['', null], [42, null]];
    for (const [answer, expected] of cases) {
      globalThis.murmeloHost = { invoke: async () => null, appVersion: async () => answer };
      assert.equal(await hostAppVersion(), expected);
    }
    globalThis.murmeloHost = { invoke: async () => null, appVersion: () => Promise.reject('down') };
    assert.equal(await hostAppVersion(), null);
  });

  test('a channel handler that throws does not break the host channel', () => {
    let deliver;
    globalThis.murmeloHost = { invoke: async () => null, Channel: class { constructor(fn) { deliver = fn; } } };
    const got = [];
    const channel = createHostChannel((message) => { got.push(message); throw new Error('handler bug'); });
    assert.ok(channel);
    const warn = console.warn;
    console.warn = () => {};
    try {
      deliver({ event: 'progress' });
      deliver({ event: 'finished' });
    } finally {
      console.warn = warn;
    }
    assert.deepEqual(got, [{ event: 'progress' }, { event: 'finished' }]);
  });
});
