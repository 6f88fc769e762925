import { test, describe, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { setupPage, recordOperations, recordConnection } from './session-fixture.mjs';
import { state, blankAccount } from '../../core/shared.js';
import { normalizeAccount } from '../../core/account-model.js';
import { applyAccount, clearAccount } from '../../core/session.js';
import { STORAGE_KEYS } from '../../core/settings-store.js';

const CURRENT = Object.freeze({
  id: 7, login: 'anna', nickname: 'Аня', avatar: 'uploads/a.jpg', about: 'Привет', activityType: 'playing',
  activityText: 'шахматы', isAdmin: true, mustChangePassword: false, friendCode: '425170',
});

describe('account normalisation', () => {
  // name, server record, expected changes against CURRENT
  const cases = [
    ['an empty record keeps everything', {}, {}],
    ['a missing isAdmin keeps the administrator flag', { nickname: 'Анна' }, { nickname: 'Анна' }],
    ['an explicit isAdmin false clears it', { isAdmin: false }, { isAdmin: false }],
    ['texts of the flags are read as yes or no', { isAdmin: 'false', mustChangePassword: ' TRUE ' }, { isAdmin: false, mustChangePassword: true }],
    ['numbers of the flags are read as yes or no', { isAdmin: 0, mustChangePassword: 1 }, { isAdmin: false, mustChangePassword: true }],
    ['junk in a flag reads as no', { isAdmin: {}, mustChangePassword: 'yes please' }, { isAdmin: false }],
    ['a null flag keeps the current value', { isAdmin: null, mustChangePassword: null }, {}],
    ['a friend code is reduced to six digits', { friendCode: '12-34 56x' }, { friendCode: '123456' }],
    ['a numeric friend code is accepted', { friendCode: 425171 }, { friendCode: '425171' }],
    ['an empty friend code keeps the current one', { friendCode: '--' }, {}],
    ['name stands in for a missing nickname', { name: '  Нюра ' }, { nickname: 'Нюра' }],
    ['an empty nickname falls back to name, then to the current', { nickname: ' ', name: '' }, {}],
    ['an explicit empty avatar clears it', { avatar: '' }, { avatar: '' }],
    ['a null avatar keeps it', { avatar: null }, {}],
    ['zero and empty id, login keep the current', { id: 0, login: '' }, {}],
    ['a bad id keeps the current', { id: 'x' }, {}],
    ['texts are trimmed and cut', { about: `  ${'a'.repeat(300)}`, activityText: ` ${'b'.repeat(100)} ` },
      { about: 'a'.repeat(240), activityText: 'b'.repeat(80) }],
    ['login and nickname are cut to 32', { login: 'l'.repeat(40), nickname: 'n'.repeat(40) },
      { login: 'l'.repeat(32), nickname: 'n'.repeat(32) }],
    ['an unknown activity type becomes empty', { activityType: 'sleeping' }, { activityType: '' }],
    ['an explicit empty about clears it', { about: '' }, { about: '' }],
    ['a full record replaces everything', {
      id: 9, login: 'bob', nickname: 'Боб', avatar: 'data:image/png;base64,AA', about: '', activityType: 'watching',
      activityText: 'кино', isAdmin: false, mustChangePassword: true, friendCode: '000001',
    }, {
      id: 9, login: 'bob', nickname: 'Боб', avatar: 'data:image/png;base64,AA', about: '', activityType: 'watching',
      activityText: 'кино', isAdmin: false, mustChangePassword: true, friendCode: '000001',
    }],
  ];
  for (const [name, record, changes] of cases) {
    test(name, () => {
      assert.deepEqual(normalizeAccount(record, CURRENT), { ...CURRENT, ...changes });
    });
  }

  test('garbage instead of a record keeps the current account; a blank start gives the blank record', () => {
    for (const junk of [null, undefined, 'x', 5, []]) assert.deepEqual(normalizeAccount(junk, CURRENT), CURRENT);
    assert.deepEqual(normalizeAccount({}, blankAccount()), blankAccount());
  });
});

describe('applying and clearing the account', () => {
  beforeEach(() => setupPage());

  test('applying sets the derived state, caches the record and refreshes the profile views', () => {
    const calls = recordOperations(['applyProfileUi', 'renderAccountSettings']);
    state.sessionToken = 'tok';
    applyAccount({ ...CURRENT, isAdmin: undefined });
    assert.equal(state.account.isAdmin, false);
    assert.deepEqual(state.profile, { name: 'Аня', avatar: 'uploads/a.jpg', about: 'Привет', activityType: 'playing', activityText: 'шахматы' });
    assert.equal(state.selfName, 'Аня');
    assert.equal(state.authenticated, true);
    assert.deepEqual(JSON.parse(localStorage.getItem(STORAGE_KEYS.accountCache)), state.account);
    assert.deepEqual(calls, [['applyProfileUi'], ['renderAccountSettings']]);
  });

  test('without a token the account is not signed in; without a nickname nothing is cached', () => {
    applyAccount({ login: 'anna', nickname: 'Аня' });
    assert.equal(state.authenticated, false);
    setupPage();
    state.sessionToken = 'tok';
    applyAccount({ login: 'anna' });
    assert.equal(state.authenticated, false);
    assert.equal(localStorage.getItem(STORAGE_KEYS.accountCache), null);
  });

  test('a missing activity is completed from the locally kept one', () => {
    state.sessionToken = 'tok';
    localStorage.setItem(`${STORAGE_KEYS.pendingActivityPrefix}anna`, JSON.stringify({ activityType: 'listening', activityText: `  ${'м'.repeat(90)}` }));
    applyAccount({ login: 'anna', nickname: 'Аня', activityType: '', activityText: '' });
    assert.equal(state.account.activityType, 'listening');
    assert.equal(state.account.activityText, 'м'.repeat(80));

    localStorage.setItem(`${STORAGE_KEYS.pendingActivityPrefix}anna`, '{broken');
    applyAccount({ activityType: '', activityText: '' });
    assert.equal(state.account.activityType, '');
    assert.equal(state.account.activityText, '');
  });

  test('clearing forgets the user but keeps settings, alert rules and other keys', () => {
    const calls = recordOperations(['resetSocial', 'updateUnreadWindowTitle', 'syncReplyContext', 'syncYouTubeContext', 'applyProfileUi', 'renderAccountSettings']);
    recordConnection([], calls);
    state.sessionToken = 'tok';
    localStorage.setItem(STORAGE_KEYS.sessionToken, 'tok');
    applyAccount(CURRENT);
    for (const [key, value] of [[STORAGE_KEYS.settings, '{}'], [STORAGE_KEYS.musicVolume, '0.4'], [STORAGE_KEYS.appearance, '{"theme":"light"}']]) {
      localStorage.setItem(key, value);
    }
    calls.length = 0;
    state.reconnectTimer = setTimeout(() => assert.fail('the pending reconnect ran'), 20);
    state.reconnectAttempt = 4;
    state.unreadDms.set('3', 2);
    state.unreadChannels.set('8', 1);
    state.notificationRules.set('7:dm:3', { mode: 'mute', desktop: true, sound: true });
    document.getElementById('mrMessageNotifications').append(document.createElement('div'));

    clearAccount();

    assert.equal(state.reconnectTimer, null);
    assert.equal(state.reconnectAttempt, 0);
    assert.deepEqual(state.account, blankAccount());
    assert.equal(state.notificationRules.size, 1);
    assert.deepEqual(state.profile, { name: '', avatar: '', about: '', activityType: '', activityText: '' });
    assert.equal(state.selfName, null);
    assert.equal(state.authenticated, false);
    assert.equal(state.sessionToken, '');
    assert.equal(document.getElementById('mrMessageNotifications').childElementCount, 0);
    assert.equal(localStorage.getItem(STORAGE_KEYS.sessionToken), null);
    assert.equal(localStorage.getItem(STORAGE_KEYS.accountCache), null);
    assert.equal(localStorage.getItem(STORAGE_KEYS.settings), '{}');
    assert.equal(localStorage.getItem(STORAGE_KEYS.musicVolume), '0.4');
    assert.equal(localStorage.getItem(STORAGE_KEYS.appearance), '{"theme":"light"}');
    assert.deepEqual(calls.map(([name]) => name),
      ['signed-out', 'resetSocial', 'updateUnreadWindowTitle', 'syncReplyContext', 'syncYouTubeContext', 'applyProfileUi', 'renderAccountSettings']);
  });

  test('on the compact build the Android notifications are cleared too', () => {
    let cleared = 0;
    globalThis.DUZedudez = { clearMessageNotifications: () => { cleared += 1; } };
    try {
      clearAccount();
    } finally {
      delete globalThis.DUZedudez;
    }
    assert.equal(cleared, 1);
  });
});
