import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadIndexPage, flushMicrotasks } from './page-fixture.mjs';
import { createAlerts } from '../../alerts/alerts.js';
import { createMessageCards, CARD_LIMIT } from '../../alerts/cards.js';
import { createInitialState } from '../../core/shared.js';

// A page whose visibility and focus the test sets, a hand-driven interval clock, and recorders.
function setup({ hasHost = false, hostFails = false, notification = null, android = null, without = '' } = {}) {
  const win = loadIndexPage();
  const doc = win.document;
  const view = { visible: true, focused: true };
  Object.defineProperty(doc, 'visibilityState', { get: () => (view.visible ? 'visible' : 'hidden') });
  doc.hasFocus = () => view.focused;
  const intervals = new Map();
  let nextId = 1;
  const clock = {
    setInterval: (fn) => { intervals.set(nextId, fn); return nextId++; },
    clearInterval: (id) => intervals.delete(id),
    tick: (times = 1) => { for (let i = 0; i < times; i += 1) for (const fn of [...intervals.values()]) fn(); },
    intervals,
  };
  const state = createInitialState({});
  state.account = { ...state.account, id: 7, nickname: 'Anna', friendCode: '123456' };
  state.social.guilds = [{ id: 1, name: 'Клуб', channels: [{ id: 42, kind: 'text', name: 'общий' }] }];
  const calls = { sounds: [], host: [], renders: 0, opened: [] };
  let alerts = null;
  const cards = createMessageCards({
    region: doc.getElementById('mrMessageNotifications'),
    userPresent: () => alerts.userPresent(),
    open: (alert) => calls.opened.push([alert.kind, alert.id]),
    clock,
  });
  const bindings = {
    state,
    document: doc,
    renderSocial: () => { calls.renders += 1; },
    playNotificationSound: (kind, force) => calls.sounds.push([kind, force]),
    cards,
    hasHost: () => hasHost,
    invokeHost: async (command, args) => { calls.host.push([command, args]); if (hostFails) throw new Error('нет службы'); },
    notificationClass: () => notification,
    androidBridge: () => android,
    logger: { warn() {} },
  };
  delete bindings[without];
  alerts = createAlerts(bindings);
  const region = doc.getElementById('mrMessageNotifications');
  const cardTitles = () => [...region.querySelectorAll('.mr-notice-title')].map((el) => el.textContent);
  return { win, doc, view, clock, state, calls, alerts, cards, region, cardTitles };
}

const dmAlert = (text, id = 5) => ({ kind: 'dm', id, name: 'Боб', record: { text } });

test('marking and clearing counts updates the title and re-renders; id 0 and missing entries change nothing', () => {
  const { doc, state, calls, alerts } = setup();
  alerts.markConversationUnread('dm', 0);
  assert.equal(calls.renders, 0);
  alerts.markConversationUnread('dm', 5);
  alerts.markConversationUnread('dm', 5);
  for (let i = 0; i < 120; i += 1) alerts.markConversationUnread('channel', 42);
  assert.equal(state.unreadDms.get(5), 2);
  assert.equal(state.unreadChannels.get(42), 120);
  assert.equal(doc.title, '(99+) Murmelo');
  alerts.clearConversationUnread('channel', 42);
  assert.equal(doc.title, '(2) Murmelo');
  const renders = calls.renders;
  alerts.clearConversationUnread('channel', 42);
  assert.equal(calls.renders, renders, 'nothing to clear: no re-render');
  alerts.clearConversationUnread('dm', 5);
  assert.equal(doc.title, 'Murmelo');
});

test('a regained focus clears the open conversation only when it is on screen', () => {
  const { doc, view, state, alerts } = setup();
  state.contentView = 'text';
  state.activeChat = { kind: 'dm', id: 5, name: 'Боб' };
  view.focused = false;
  assert.equal(alerts.isConversationVisible('dm', 5), false, 'an unfocused window does not see it');
  alerts.markConversationUnread('dm', 5);
  alerts.clearActiveConversationUnread();
  assert.equal(doc.title, '(1) Murmelo', 'still unfocused');
  view.focused = true;
  state.contentView = 'friends';
  alerts.clearActiveConversationUnread();
  assert.equal(doc.title, '(1) Murmelo', 'another view');
  state.contentView = 'text';
  alerts.clearActiveConversationUnread();
  assert.equal(doc.title, 'Murmelo');
  assert.equal(state.unreadDms.size, 0);
});

test('an incoming message alerts by its rule, deafen and the window state', () => {
  const cases = [
    { name: 'default rule in the foreground', text: 'hi', sounds: 1, cards: 1, desktop: 0 },
    { name: 'default rule in the background', text: 'hi', hidden: true, sounds: 1, cards: 1, desktop: 1 },
    { name: 'muted conversation', rule: { mode: 'mute' }, text: '@everyone', hidden: true, alerted: false, sounds: 0, cards: 0, desktop: 0 },
    { name: 'mentions without one', rule: { mode: 'mentions' }, text: 'Anna?', sounds: 0, cards: 0, desktop: 0, alerted: false },
    { name: 'mentions with @EVERYONE', rule: { mode: 'mentions' }, text: '@EVERYONE hi', sounds: 1, cards: 1, desktop: 0 },
    { name: 'sound switched off', rule: { mode: 'all', sound: false, desktop: true }, text: 'hi', hidden: true, sounds: 0, cards: 1, desktop: 1 },
    { name: 'system notification switched off', rule: { mode: 'all', sound: true, desktop: false }, text: 'hi', hidden: true, sounds: 1, cards: 1, desktop: 0 },
    { name: 'deafened: no sound, the rest stays', deafened: true, text: 'hi', hidden: true, sounds: 0, cards: 1, desktop: 1 },
  ];
  for (const c of cases) {
    const { view, state, calls, alerts, cardTitles } = setup({ hasHost: true });
    if (c.rule) state.notificationRules.set('7:dm:5', c.rule);
    state.deafened = Boolean(c.deafened);
    view.visible = !c.hidden;
    assert.equal(alerts.notifyIncomingMessage(dmAlert(c.text)), c.alerted !== false, c.name);
    assert.equal(calls.sounds.length, c.sounds, `${c.name}: sounds`);
    if (c.sounds) assert.deepEqual(calls.sounds[0], ['message', true]);
    assert.equal(cardTitles().length, c.cards, `${c.name}: cards`);
    assert.equal(calls.host.length, c.desktop, `${c.name}: system notifications`);
    if (c.desktop) assert.deepEqual(calls.host[0], ['show_message_notification', { title: 'Боб', body: c.text }]);
  }
});

test('a channel message follows its guild rule until the channel has its own', () => {
  const { state, calls, alerts, cardTitles } = setup();
  state.notificationRules.set('7:guild:1', { mode: 'mute', desktop: true, sound: true });
  const alert = { kind: 'channel', id: 42, guildId: 1, name: 'Боб', guildName: 'Клуб', channelName: 'общий', record: { text: 'hi' } };
  assert.equal(alerts.notifyIncomingMessage(alert), false);
  assert.equal(alerts.notifyIncomingMessage({ ...alert, guildId: 0 }), false, 'the guild is found from the snapshot');
  state.notificationRules.set('7:channel:42', { mode: 'all', desktop: true, sound: true });
  assert.equal(alerts.notifyIncomingMessage(alert), true);
  assert.deepEqual(cardTitles(), ['Клуб · #общий']);
  assert.equal(calls.sounds.length, 1);
});

test('the system notification falls back to the web interface and asks for permission once undecided', async () => {
  const shown = [];
  const makeNotification = (permission, answer) => {
    function FakeNotification(title, options) { shown.push([title, options.body]); }
    FakeNotification.permission = permission;
    FakeNotification.asked = 0;
    FakeNotification.requestPermission = async () => { FakeNotification.asked += 1; return answer; };
    return FakeNotification;
  };
  const cases = [
    ['host shows it', { hasHost: true }, true, []],
    ['host fails, permission granted', { hasHost: true, hostFails: true, notification: makeNotification('granted') }, true, [['Анна', 'привет']]],
    ['no host, undecided then granted', { notification: makeNotification('default', 'granted') }, true, [['Анна', 'привет']]],
    ['no host, refused', { notification: makeNotification('default', 'denied') }, false, []],
    ['no host, no interface', {}, false, []],
  ];
  for (const [name, options, expected, expectedShown] of cases) {
    shown.length = 0;
    const { alerts } = setup(options);
    assert.equal(await alerts.showDesktopMessageNotification('Анна', 'привет'), expected, name);
    assert.deepEqual(shown, expectedShown, name);
  }
  const { alerts, calls } = setup({ hasHost: true });
  await alerts.showDesktopMessageNotification('', null);
  assert.deepEqual(calls.host, [['show_message_notification', { title: 'Murmelo', body: '' }]]);
});

test('the Android bridge shows background notifications itself, with sound only when allowed', () => {
  const shown = [];
  const android = { showMessageNotification: (...args) => { shown.push(args); return true; } };
  const { view, state, calls, alerts, cardTitles } = setup({ hasHost: true, android });
  view.focused = false;
  state.notificationVolume = 0;
  alerts.notifyIncomingMessage(dmAlert('hi'));
  assert.deepEqual(shown, [['dm:5', 'Боб', 'hi', false]]);
  assert.deepEqual(calls.sounds, [], 'the bridge played it instead');
  assert.deepEqual(calls.host, [], 'no desktop notification on the compact build');
  assert.equal(cardTitles().length, 1);
});

test('cards: newest first, at most five, and each goes after 15 s counted only while the user is there', async () => {
  const { view, clock, calls, alerts, region, cardTitles } = setup();
  for (let i = 1; i <= CARD_LIMIT + 1; i += 1) alerts.notifyIncomingMessage({ kind: 'dm', id: i, name: `Друг ${i}`, record: { text: 'hi' } });
  assert.deepEqual(cardTitles(), ['Друг 6', 'Друг 5', 'Друг 4', 'Друг 3', 'Друг 2']);
  assert.equal(clock.intervals.size, CARD_LIMIT, 'the pushed-out card stopped its timer');

  region.querySelector('.mr-notice-close').click();
  assert.deepEqual(cardTitles(), ['Друг 5', 'Друг 4', 'Друг 3', 'Друг 2']);
  region.querySelector('.mr-notice-open').click();
  assert.deepEqual(calls.opened, [['dm', 5]]);
  assert.equal(cardTitles().length, 3);

  view.visible = false;
  clock.tick(30);
  assert.equal(cardTitles().length, 3, 'hidden time does not count');
  view.visible = true;
  clock.tick(10);
  assert.equal(cardTitles().length, 3, 'still there 10 s after the return');
  clock.tick(5);
  assert.deepEqual(cardTitles(), []);
  assert.equal(clock.intervals.size, 0);
  await flushMicrotasks();
});

test('card texts stay text', () => {
  const { alerts, region } = setup();
  alerts.notifyIncomingMessage({ kind: 'dm', id: 5, name: '<img src=x onerror=alert(1)>', record: { text: '<b>hi</b>' } });
  assert.equal(region.querySelector('img'), null);
  assert.equal(region.querySelector('.mr-notice-body').textContent, '<b>hi</b>');
  assert.equal(region.querySelector('.mr-notice-close').getAttribute('aria-label'), 'Закрыть уведомление');
});

test('a missing binding stops the start with its name; the notification class and the logger have defaults', () => {
  const required = ['state', 'document', 'renderSocial', 'playNotificationSound', 'cards', 'hasHost', 'invokeHost', 'androidBridge'];
  for (const name of required) {
    assert.throws(() => setup({ without: name }), { name: 'TypeError', message: `Murmelo alerts needs ${name}` }, name);
  }
  for (const name of ['notificationClass', 'logger']) assert.doesNotThrow(() => setup({ without: name }), name);
});

test('message cards need their region (null is allowed), the presence test and the opener', () => {
  const full = { region: null, userPresent: () => true, open: () => {} };
  for (const name of ['region', 'userPresent', 'open']) {
    const { [name]: _left, ...rest } = full;
    assert.throws(() => createMessageCards(rest), { name: 'TypeError', message: `Murmelo message cards needs ${name}` }, name);
  }
  assert.equal(createMessageCards(full).showMessageCard(dmAlert('привет'), { title: 'Боб', body: 'привет' }), null, 'no region, no card');
});
