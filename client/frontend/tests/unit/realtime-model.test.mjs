import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { reconnectDelay, pingIndicatorView, pongRoundTrip, parseFrame } from '../../core/realtime-model.js';

describe('reconnect schedule', () => {
  test('delays grow to 10 s and then stay there for ever', () => {
    const delays = Array.from({ length: 10 }, (_, attempt) => reconnectDelay(attempt));
    assert.deepEqual(delays, [1200, 2200, 3500, 5000, 7500, 10000, 10000, 10000, 10000, 10000]);
    assert.equal(reconnectDelay(10_000), 10000);
  });
});

describe('ping indicator', () => {
  const cases = [
    // ms, mode, class, title
    [null, 'connecting', 'connecting', 'Сервер: переподключение…'],
    [40, 'connecting', 'connecting', 'Сервер: переподключение…'],
    [null, undefined, 'offline', 'Сервер: соединение отсутствует'],
    [undefined, undefined, 'offline', 'Сервер: соединение отсутствует'],
    [-1, undefined, 'offline', 'Сервер: соединение отсутствует'],
    [Number.NaN, undefined, 'offline', 'Сервер: соединение отсутствует'],
    [Number.POSITIVE_INFINITY, undefined, 'offline', 'Сервер: соединение отсутствует'],
    ['50', undefined, 'offline', 'Сервер: соединение отсутствует'],
    [0, undefined, 'good', 'Пинг: 0 мс · хорошее соединение'],
    [90, undefined, 'good', 'Пинг: 90 мс · хорошее соединение'],
    [90.6, undefined, 'medium', 'Пинг: 91 мс · среднее соединение'],
    [95, undefined, 'medium', 'Пинг: 95 мс · среднее соединение'],
    [180, undefined, 'medium', 'Пинг: 180 мс · среднее соединение'],
    [181, undefined, 'bad', 'Пинг: 181 мс · слабое соединение'],
    [1234.4, undefined, 'bad', 'Пинг: 1234 мс · слабое соединение'],
  ];
  for (const [ms, mode, className, title] of cases) {
    test(`${String(ms)} ${mode || ''} -> ${className}`, () => {
      assert.deepEqual(pingIndicatorView(ms, mode), { className, title });
    });
  }
});

describe('pong round trip', () => {
  test('uses the echoed ts, falls back to the send time, never goes below zero', () => {
    assert.equal(pongRoundTrip({ ts: 1000 }, 900, 1095), 95);
    assert.equal(pongRoundTrip({ ts: 0 }, 1000, 1040), 40);
    assert.equal(pongRoundTrip({}, 1000, 1040), 40);
    assert.equal(pongRoundTrip({ ts: 'x' }, 1000, 1040), 40);
    assert.equal(pongRoundTrip({ ts: 5000 }, 1000, 1040), 0);
  });
});

describe('frames', () => {
  test('only JSON objects with a text type are messages', () => {
    assert.deepEqual(parseFrame('{"type":"pong","ts":1}'), { type: 'pong', ts: 1 });
    for (const bad of ['not json', '[]', 'null', '"welcome"', '{"type":5}', '{}', null, new ArrayBuffer(2)]) {
      assert.equal(parseFrame(bad), null, String(bad));
    }
  });
});
