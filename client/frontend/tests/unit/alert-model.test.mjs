import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  appInBackground, conversationToClearOnFocus, conversationVisible, effectiveNotificationRule, messageAlertText,
  messageMentionsMe, messagePreview, raisedUnread, ruleBell, shouldAlertForRule, totalUnread, unreadWindowTitle,
} from '../../alerts/model.js';
import { sanitizeNotificationRule } from '../../core/settings-store.js';

test('unread counts rise by one up to 999 and the title shows the total, "99+" above 99', () => {
  const raised = [[undefined, 1], [0, 1], [1, 2], [98, 99], [998, 999], [999, 999], [-4, 1], ['x', 1]];
  for (const [current, expected] of raised) assert.equal(raisedUnread(current), expected, `from ${current}`);

  const titles = [
    [new Map(), new Map(), 'Murmelo'],
    [new Map([[7, 1]]), new Map(), '(1) Murmelo'],
    [new Map([[7, 2]]), new Map([[42, 97]]), '(99) Murmelo'],
    [new Map([[7, 2]]), new Map([[42, 98]]), '(99+) Murmelo'],
    [new Map(), new Map([[42, 120]]), '(99+) Murmelo'],
    [{ 7: 3 }, { 42: 4 }, '(7) Murmelo'],
  ];
  for (const [dms, channels, title] of titles) assert.equal(unreadWindowTitle(totalUnread(dms, channels)), title);
});

test('a conversation is seen only when the page is visible, focused, on the chat view and showing it', () => {
  const open = (kind, id) => ({ visible: true, focused: true, contentView: 'text', activeChat: { kind, id } });
  const cases = [
    ['open direct chat', open('dm', 7), 'dm', 7, true],
    ['another partner', open('dm', 8), 'dm', 7, false],
    ['open channel', open('guild-text', 42), 'channel', 42, true],
    ['channel id of a direct chat', open('dm', 42), 'channel', 42, false],
    ['direct id of a channel', open('guild-text', 7), 'dm', 7, false],
    ['hidden page', { ...open('dm', 7), visible: false }, 'dm', 7, false],
    ['unfocused window', { ...open('dm', 7), focused: false }, 'dm', 7, false],
    ['friends view with the chat still remembered', { ...open('dm', 7), contentView: 'friends' }, 'dm', 7, false],
    ['nothing open', open('none', 0), 'dm', 0, false],
  ];
  for (const [name, view, kind, id, expected] of cases) assert.equal(conversationVisible(view, kind, id), expected, name);
});

test('regaining focus clears the open conversation only while it is on screen', () => {
  const view = (over) => ({ visible: true, focused: true, contentView: 'text', activeChat: { kind: 'dm', id: 7 }, ...over });
  const cases = [
    [view(), { kind: 'dm', id: 7 }],
    [view({ activeChat: { kind: 'guild-text', id: 42 } }), { kind: 'channel', id: 42 }],
    [view({ contentView: 'voice' }), null],
    [view({ visible: false }), null],
    [view({ focused: false }), null],
    [view({ activeChat: { kind: 'none', id: 0 } }), null],
  ];
  for (const [input, expected] of cases) assert.deepEqual(conversationToClearOnFocus(input), expected);
  assert.equal(appInBackground({ visible: true, focused: true }), false);
  assert.equal(appInBackground({ visible: false, focused: true }), true);
  assert.equal(appInBackground({ visible: true, focused: false }), true);
  assert.equal(appInBackground({ visible: true, focused: true, androidBackground: true }), true);
});

test('the effective rule: a channel inherits its guild unless it has its own; others fall back to the default', () => {
  const rules = new Map([
    ['7:guild:1', { mode: 'mute', desktop: true, sound: true }],
    ['7:channel:11', { mode: 'all', desktop: false, sound: true }],
    ['7:channel:12', { mode: 'inherit', desktop: false, sound: false }],
    ['7:dm:5', { mode: 'mentions', desktop: true, sound: false }],
    ['8:dm:6', { mode: 'mute', desktop: true, sound: true }],
  ]);
  const all = { mode: 'all', desktop: true, sound: true };
  const cases = [
    ['channel of a muted guild without a rule', ['channel', 10, 1], { mode: 'mute', desktop: true, sound: true }],
    ['channel set to all in a muted guild', ['channel', 11, 1], { mode: 'all', desktop: false, sound: true }],
    ['inheriting channel takes the guild switches', ['channel', 12, 1], { mode: 'mute', desktop: true, sound: true }],
    ['channel of a guild without a rule', ['channel', 13, 2], all],
    ['direct conversation with a rule', ['dm', 5, 0], { mode: 'mentions', desktop: true, sound: false }],
    ["another account's rule does not apply", ['dm', 6, 0], all],
    ['guild itself', ['guild', 1, 1], { mode: 'mute', desktop: true, sound: true }],
  ];
  for (const [name, [kind, id, guildId], expected] of cases) {
    assert.deepEqual(effectiveNotificationRule(rules, 7, kind, id, guildId), expected, name);
  }
  assert.equal(ruleBell('mentions'), '＠');
  assert.equal(ruleBell('mute'), '🔕');
  assert.equal(ruleBell('inherit'), '🔔');
});

test('stored rules load safely: unknown modes become inherit for channels and all otherwise', () => {
  const cases = [
    [{ mode: 'loud' }, false, { mode: 'all', desktop: true, sound: true }],
    [{ mode: 'loud' }, true, { mode: 'inherit', desktop: true, sound: true }],
    [{ mode: 'inherit', desktop: false }, false, { mode: 'all', desktop: false, sound: true }],
    [{ mode: 'mute', sound: false, desktop: 0 }, true, { mode: 'mute', desktop: true, sound: false }],
    ['all', false, null],
    [null, true, null],
    [['mute'], false, null],
  ];
  for (const [stored, inherit, expected] of cases) assert.deepEqual(sanitizeNotificationRule(stored, inherit), expected);
});

test('mentions are @everyone, @all or @ with the nickname or friend code, case-insensitive', () => {
  const me = { nickname: ' Anna ', friendCode: '123456' };
  const cases = [
    ['@EVERYONE смотрите', true],
    ['привет @all', true],
    ['@anna, глянь', true],
    ['@ANNABEL тоже подходит', true],
    ['anna без собаки', false],
    ['код @123456', true],
    ['@ anna', false],
    ['', false],
  ];
  for (const [text, expected] of cases) assert.equal(messageMentionsMe(text, me), expected, text);
  assert.equal(messageMentionsMe('@', { nickname: '', friendCode: '' }), false, 'empty names never match');
});

test('a rule alerts unless muted; in mentions mode only for a mention', () => {
  const me = { nickname: 'anna', friendCode: '' };
  const cases = [
    [null, 'hi', false],
    [{ mode: 'mute' }, '@anna', false],
    [{ mode: 'mentions' }, '@EVERYONE hi', true],
    [{ mode: 'mentions' }, 'anna hi', false],
    [{ mode: 'all' }, 'hi', true],
  ];
  for (const [rule, text, expected] of cases) assert.equal(shouldAlertForRule(rule, { text }, me), expected, `${rule?.mode} ${text}`);
});

test('alert texts: collapsed, cut preview; titles and bodies by kind with their fall-backs', () => {
  assert.equal(messagePreview({ text: '  привет \n\n  мир\t!  ' }), 'привет мир !');
  const long = 'я'.repeat(151);
  assert.equal(messagePreview({ text: long }), `${'я'.repeat(147)}…`);
  assert.equal(messagePreview({ text: 'я'.repeat(150) }), 'я'.repeat(150));
  assert.equal(messagePreview({ text: '   ', image: 'data:image/jpeg;base64,AAA' }), '📷 Фотография');
  assert.equal(messagePreview({}), 'Новое сообщение');

  const record = { text: 'hi' };
  const cases = [
    [{ kind: 'dm', name: 'Анна', record }, { title: 'Анна', body: 'hi' }],
    [{ kind: 'dm', record }, { title: 'Личное сообщение', body: 'hi' }],
    [{ kind: 'channel', name: 'Боб', guildName: 'Клуб', channelName: 'общий', record }, { title: 'Клуб · #общий', body: 'Боб: hi' }],
    [{ kind: 'channel', record }, { title: 'Сервер · #чат', body: 'Участник: hi' }],
  ];
  for (const [alert, expected] of cases) assert.deepEqual(messageAlertText(alert), expected);
});
