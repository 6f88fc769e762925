import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { createHostActions, hostBridge } from '../core/host-actions.js';

// A page window with an optional host bridge whose answers the test decides.
function setup({ host, normalizeUrl } = {}) {
  const { window } = new JSDOM('<!doctype html>', { url: 'murmelo://app/' });
  const calls = [];
  const opened = [];
  const toasts = [];
  const warnings = [];
  if (host) {
    window.murmeloHost = Object.freeze({
      invoke: (command, args) => {
        calls.push([command, args]);
        return host(command, args);
      },
    });
  }
  window.open = (...args) => {
    opened.push(args);
    return null;
  };
  const actions = createHostActions({
    toast: (text) => toasts.push(text),
    normalizeUrl,
    win: window,
    logger: { warn: (...args) => warnings.push(args) },
  });
  return { window, actions, calls, opened, toasts, warnings };
}

test('links go through the host when it is present', async () => {
  const page = setup({ host: async () => null });
  assert.equal(await page.actions.openExternalUrl(' https://site.test/a '), true);
  assert.deepEqual(page.calls, [['open_external_url', { url: 'https://site.test/a' }]]);
  assert.deepEqual(page.opened, []);
  assert.deepEqual(page.toasts, []);
});

test('without the host a link opens a new browsing context without an opener', async () => {
  const page = setup();
  assert.equal(await page.actions.openExternalUrl('https://site.test/a'), true);
  assert.deepEqual(page.opened, [['https://site.test/a', '_blank', 'noopener,noreferrer']]);
});

test('link failures are toasted with the host text or the fallback', async (t) => {
  const cases = [
    ['host error text', async () => { throw 'Windows не смог открыть ссылку (ShellExecuteW: 2)'; }, 'Windows не смог открыть ссылку (ShellExecuteW: 2)'],
    ['empty rejection', async () => { throw ''; }, 'Не удалось открыть ссылку'],
    ['thrown object without message', async () => { throw {}; }, 'Не удалось открыть ссылку'],
  ];
  for (const [name, host, expected] of cases) {
    await t.test(name, async () => {
      const page = setup({ host });
      assert.equal(await page.actions.openExternalUrl('https://site.test'), false);
      assert.deepEqual(page.toasts, [expected]);
    });
  }
});

test('an address the normaliser refuses is never opened', async () => {
  const page = setup({ host: async () => null, normalizeUrl: (address) => (address.startsWith('https://') ? address : '') });
  assert.equal(await page.actions.openExternalUrl('ftp://site.test'), false);
  assert.deepEqual(page.toasts, ['Некорректная ссылка']);
  assert.deepEqual(page.calls, []);
});

test('sound settings: success and failure toasts', async (t) => {
  await t.test('opened', async () => {
    const page = setup({ host: async () => null });
    assert.equal(await page.actions.openSoundSettings(), true);
    assert.deepEqual(page.calls, [['open_windows_communications', {}]]);
    assert.deepEqual(page.toasts, ['Во вкладке «Связь» выбери «Действие не требуется»']);
    assert.deepEqual(page.warnings, []);
  });
  await t.test('host failure is logged and toasted', async () => {
    const page = setup({ host: async () => { throw 'Windows не смог открыть вкладку «Связь» (ShellExecuteW: 2)'; } });
    assert.equal(await page.actions.openSoundSettings(), false);
    assert.deepEqual(page.toasts, ['Не удалось открыть настройки звука Windows']);
    assert.equal(page.warnings.length, 1);
    assert.ok(page.warnings[0].includes('Windows не смог открыть вкладку «Связь» (ShellExecuteW: 2)'));
  });
  await t.test('no host', async () => {
    const page = setup();
    assert.equal(await page.actions.openSoundSettings(), false);
    assert.deepEqual(page.toasts, ['Не удалось открыть настройки звука Windows']);
    assert.equal(page.warnings.length, 1);
    assert.deepEqual(page.opened, []);
  });
  await t.test('a bridge that throws synchronously', async () => {
    const page = setup({ host: () => { throw new TypeError('bridge gone'); } });
    assert.equal(await page.actions.openSoundSettings(), false);
    assert.deepEqual(page.toasts, ['Не удалось открыть настройки звука Windows']);
  });
});

test('only a bridge with an invoke function counts as the host', () => {
  assert.equal(hostBridge({}), null);
  assert.equal(hostBridge({ murmeloHost: {} }), null);
  assert.equal(hostBridge({ murmeloHost: { invoke: 'no' } }), null);
  assert.equal(hostBridge(undefined), null);
  const host = { invoke: () => {} };
  assert.equal(hostBridge({ murmeloHost: host }), host);
});
