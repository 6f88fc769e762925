// Message times: servers send seconds or milliseconds, and the chat shows Russian local times.

// Below this a timestamp is read as seconds (10^11 s lies far in the future, 10^11 ms in 1973).
const SECONDS_BELOW = 1e11;
const LOCALE = 'ru-RU';

/** The date of a message time; anything unusable means now. */
export function messageTimestamp(ts, now = Date.now()) {
  const n = typeof ts === 'number' || typeof ts === 'string' ? Number(ts) : NaN;
  if (Number.isFinite(n) && n > 0) {
    const date = new Date(n < SECONDS_BELOW ? n * 1000 : n);
    if (!Number.isNaN(date.getTime())) return date;
  }
  return new Date(now);
}

// One formatter per form, made on first use: a message row formats several times, and building the
// locale's formatter anew for each call (as toLocale*String does) costs more than the row itself.
const formatters = new Map();

function formatWith(form, options, date) {
  let formatter = formatters.get(form);
  if (!formatter) {
    formatter = new Intl.DateTimeFormat(LOCALE, options);
    formatters.set(form, formatter);
  }
  return formatter.format(date);
}

function twoDigitTime(date) {
  return formatWith('time', { hour: '2-digit', minute: '2-digit' }, date);
}

/** The day a message belongs to, in the short Russian form (15.12.2026). */
export function dayKey(date) {
  return formatWith('day', { day: '2-digit', month: '2-digit', year: 'numeric' }, date);
}

/** The day divider's text, in the long Russian form (15 декабря 2026 г.). */
export function longDayText(date) {
  return formatWith('long-day', { day: 'numeric', month: 'long', year: 'numeric' }, date);
}

/** The full local date and time, for tooltips. */
export function fullDateTime(date) {
  return formatWith('full', {
    year: 'numeric', month: 'numeric', day: 'numeric', hour: 'numeric', minute: 'numeric', second: 'numeric',
  }, date);
}

/** 09:05 today; 14.12.2026 · 09:05 on any other day. */
export function formatTime(ts, now = Date.now()) {
  const date = messageTimestamp(ts, now);
  const time = twoDigitTime(date);
  return dayKey(date) === dayKey(new Date(now)) ? time : `${dayKey(date)} · ${time}`;
}
