import { test } from 'node:test';
import assert from 'node:assert/strict';
import { messageTimestamp, formatTime, dayKey, longDayText, fullDateTime } from '../../utils/dates.js';

const NOW = new Date(2026, 11, 15, 18, 30).getTime();

test('message times are read as seconds below 10^11, as milliseconds above, and as now otherwise', () => {
  const cases = [
    [1.7e9, 1.7e12],
    [1.7e12, 1.7e12],
    ['1700000000', 1.7e12],
    [99999999999, 99999999999000],
    [1e11, 1e11],
    [0, NOW],
    [-5, NOW],
    [undefined, NOW],
    [null, NOW],
    [Number.NaN, NOW],
    [Infinity, NOW],
    ['abc', NOW],
    [{}, NOW],
    [1e20, NOW], // beyond the range of dates
  ];
  for (const [ts, expected] of cases) assert.equal(messageTimestamp(ts, NOW).getTime(), expected, `ts ${String(ts)}`);
});

test('the short time is hours and minutes today, and carries the date on any other day', () => {
  const today = new Date(2026, 11, 15, 9, 5).getTime();
  const yesterday = new Date(2026, 11, 14, 23, 59).getTime();
  assert.equal(formatTime(today, NOW), '09:05');
  assert.equal(formatTime(today / 1000, NOW), '09:05');
  assert.equal(formatTime(yesterday, NOW), '14.12.2026 · 23:59');
});

test('day keys and divider texts are Russian short and long dates', () => {
  const date = new Date(2026, 0, 3, 12, 0);
  assert.equal(dayKey(date), '03.01.2026');
  assert.match(longDayText(date), /^3 января 2026/);
});

test('the kept formatters write what the locale date methods write', () => {
  const dates = [new Date(2026, 0, 1, 0, 0, 5), new Date(2026, 11, 31, 23, 59, 59), new Date(1999, 5, 9, 7, 3)];
  for (const date of dates) {
    assert.equal(dayKey(date), date.toLocaleDateString('ru-RU', { day: '2-digit', month: '2-digit', year: 'numeric' }));
    assert.equal(longDayText(date), date.toLocaleDateString('ru-RU', { day: 'numeric', month: 'long', year: 'numeric' }));
    assert.equal(fullDateTime(date), date.toLocaleString('ru-RU'));
    assert.equal(formatTime(date.getTime(), date.getTime()), date.toLocaleTimeString('ru-RU', { hour: '2-digit', minute: '2-digit' }));
  }
});
