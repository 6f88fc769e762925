import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { normalizeWsUrl, apiBaseFromWs, apiBaseFromConfig, serverAssetUrl } from '../../utils/urls.js';

describe('server addresses', () => {
  const cases = [
    // configured address, realtime address, REST base
    ['host:9000', 'ws://host:9000/ws', 'http://host:9000'],
    ['https://host', 'wss://host/ws', 'https://host'],
    ['https://host:8443/x?y', 'wss://host:8443/ws', 'https://host:8443'],
    ['  HTTP://Example.org:81/api/#frag ', 'ws://example.org:81/ws', 'http://example.org:81'],
    ['wss://chat.example/ws?token=1', 'wss://chat.example/ws', 'https://chat.example'],
    ['WS://10.0.0.5:8600', 'ws://10.0.0.5:8600/ws', 'http://10.0.0.5:8600'],
    ['127.0.0.1', 'ws://127.0.0.1/ws', 'http://127.0.0.1'],
    ['httpbin.local:8080', 'ws://httpbin.local:8080/ws', 'http://httpbin.local:8080'],
    ['HTTPS:chat.example:8443', 'wss://chat.example:8443/ws', 'https://chat.example:8443'],
    ['http:/10.0.0.5:8600/x', 'ws://10.0.0.5:8600/ws', 'http://10.0.0.5:8600'],
    ['wss:chat.example', 'wss://chat.example/ws', 'https://chat.example'],
  ];
  for (const [configured, ws, base] of cases) {
    test(`"${configured}" -> ${ws} and ${base}`, () => {
      assert.equal(normalizeWsUrl(configured), ws);
      assert.equal(apiBaseFromWs(ws), base);
      assert.equal(apiBaseFromConfig({ serverUrl: configured }), base);
    });
  }

  test('an empty or missing address fails with the configuration message', () => {
    for (const value of ['', '   ', undefined, null]) {
      assert.throws(() => normalizeWsUrl(value), { message: 'Адрес сервера не настроен в config' });
    }
    assert.throws(() => apiBaseFromConfig({}), { message: 'Адрес сервера не настроен в config' });
    assert.throws(() => apiBaseFromConfig(undefined), { message: 'Адрес сервера не настроен в config' });
  });

  test('an address that cannot be parsed fails with a readable message', () => {
    assert.throws(() => normalizeWsUrl('ws://'), { message: /Адрес сервера/ });
    assert.throws(() => normalizeWsUrl('http://exa mple.org'), { message: /Адрес сервера/ });
  });
});

describe('serverAssetUrl', () => {
  const serverUrl = 'https://chat.example:8443';
  const cases = [
    ['', {}, ''],
    ['data:image/png;base64,AAAA', { serverUrl }, 'data:image/png;base64,AAAA'],
    ['DATA:image/jpeg;base64,AA', { serverUrl }, 'DATA:image/jpeg;base64,AA'],
    ['https://cdn.example/a.jpg', { serverUrl }, 'https://cdn.example/a.jpg'],
    ['HTTP://cdn.example/a.jpg', { serverUrl }, 'HTTP://cdn.example/a.jpg'],
    ['uploads/a.jpg', { serverUrl }, 'https://chat.example:8443/uploads/a.jpg'],
    ['/uploads/a.jpg', { serverUrl }, 'https://chat.example:8443/uploads/a.jpg'],
    // the open socket wins over the configuration
    ['uploads/a.jpg', { serverUrl, socketUrl: 'ws://127.0.0.1:9000/ws' }, 'http://127.0.0.1:9000/uploads/a.jpg'],
    // no usable base: the path is returned unchanged
    ['uploads/a.jpg', { serverUrl: '' }, 'uploads/a.jpg'],
  ];
  for (const [path, where, expected] of cases) {
    test(`${JSON.stringify(path)} with ${JSON.stringify(where)}`, () => {
      assert.equal(serverAssetUrl(path, where), expected);
    });
  }
});
