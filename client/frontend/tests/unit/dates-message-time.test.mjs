import { test } from 'node:test';
import assert from 'node:assert/strict';
import { messageTimestamp, formatTime, dayKey, longDayText } from '../../utils/dates.js';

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
