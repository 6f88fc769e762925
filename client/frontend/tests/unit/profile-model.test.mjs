import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  guildMemberActions, guildProfileContext, profileActions, profileSaveRequest, serverStoresActivity,
} from '../../people/profile-model.js';

const base = { nickname: 'Анна', login: 'anna', about: '', activityType: '', activityText: '', avatar: '' };

test('the editor refuses what the server would refuse, with the same texts, and cuts nothing', () => {
  const cases = [
    [{ nickname: 'ANNA' }, 'Логин и никнейм должны отличаться'],
    [{ nickname: '  А ' }, 'Никнейм должен содержать минимум 2 символа'],
    [{ nickname: 'н'.repeat(33) }, 'Никнейм должен быть не длиннее 32 символов'],
    [{ about: 'о'.repeat(241) }, 'Текст «О себе» должен быть не длиннее 240 символов'],
    [{ activityType: 'playing', activityText: 'и'.repeat(81) }, 'Активность должна быть не длиннее 80 символов'],
  ];
  for (const [change, problem] of cases) {
    const result = profileSaveRequest({ ...base, ...change });
    assert.equal(result.problem, problem, JSON.stringify(change));
    assert.equal(result.body, null);
  }
});

test('the request body is trimmed, keeps limits exactly, and drops a text without a type', () => {
  const cases = [
    [{ nickname: '  Анна  ', about: '  привет \n' }, { nickname: 'Анна', avatar: '', about: 'привет', activityType: '', activityText: '' }],
    [{ nickname: 'н'.repeat(32), about: 'о'.repeat(240), activityType: 'watching', activityText: ` ${'и'.repeat(80)} ` },
      { nickname: 'н'.repeat(32), avatar: '', about: 'о'.repeat(240), activityType: 'watching', activityText: 'и'.repeat(80) }],
    [{ activityType: '', activityText: 'осталось от прошлого' }, { nickname: 'Анна', avatar: '', about: '', activityType: '', activityText: '' }],
    [{ activityType: 'dancing', activityText: 'x' }, { nickname: 'Анна', avatar: '', about: '', activityType: '', activityText: '' }],
    [{ avatar: 'data:image/jpeg;base64,AAA' }, { nickname: 'Анна', avatar: 'data:image/jpeg;base64,AAA', about: '', activityType: '', activityText: '' }],
  ];
  for (const [change, body] of cases) {
    const result = profileSaveRequest({ ...base, ...change });
    assert.equal(result.problem, '', JSON.stringify(change));
    assert.deepEqual(result.body, body);
  }
});

test('a reply without activity fields means the server does not keep activities', () => {
  assert.equal(serverStoresActivity({ nickname: 'А' }), false);
  assert.equal(serverStoresActivity({ activityType: '' }), true);
  assert.equal(serverStoresActivity({ activity_type: 'playing' }), true);
  assert.equal(serverStoresActivity(null), false);
});

test('the profile dialog offers the actions of the relation', () => {
  const labels = (profile) => profileActions(profile).map((item) => item.action || item.note);
  const cases = [
    [{ friendship: 'friends' }, ['dm', 'remove']],
    [{ friendship: 'outgoing' }, ['Запрос в друзья уже отправлен']],
    [{ friendship: 'incoming' }, ['Этот пользователь уже отправил тебе запрос. Прими его в разделе «Друзья».']],
    [{ friendship: 'none' }, ['add']],
    [{}, ['add']],
    [{ isBot: true, friendship: 'friends' }, ['remove']],
    [{ isBot: true, botKind: 'radio-record', friendship: 'none' }, ['add']],
  ];
  for (const [profile, expected] of cases) assert.deepEqual(labels(profile), expected, JSON.stringify(profile));
});

test('guild actions on a member follow the viewer and member roles', () => {
  const guild = (myRole, extra = {}) => ({
    id: 4, name: '', myRole, ownerId: 1, ...extra,
    members: [{ id: 1 }, { id: 2, role: 'admin', voiceChannelId: 30 }, { id: 3, voiceChannelId: 31 }],
  });
  assert.deepEqual(guildProfileContext(guild('owner'), 2), { guildId: 4, guildName: 'Сервер', viewerRole: 'owner', memberRole: 'admin', voiceChannelId: 30 });
  assert.equal(guildProfileContext(guild('owner'), 1).memberRole, 'owner', 'the owner id makes the owner');
  assert.equal(guildProfileContext(guild(undefined, { isAdmin: true }), 3).viewerRole, 'admin');
  assert.equal(guildProfileContext(guild('owner'), 99), null);
  assert.equal(guildProfileContext(null, 2), null);

  const actions = (myRole, memberId, extra = {}) => guildMemberActions(guildProfileContext(guild(myRole, extra), memberId)).map((a) => a.label);
  const cases = [
    ['owner on an administrator', ['owner', 2], ['Снять права админа', 'Удалить с сервера']],
    ['owner on a plain member', ['owner', 3], ['Выдать права админа', 'Удалить с сервера']],
    ['derived owner on a plain member', [undefined, 3, { isOwner: true }], ['Выдать права админа', 'Удалить с сервера']],
    ['administrator on a plain member', ['admin', 3], ['Удалить с сервера']],
    ['administrator on an administrator', ['admin', 2], []],
    ['administrator on the owner', ['admin', 1], []],
    ['plain member', ['member', 3], []],
    ['derived owner on the owner', [undefined, 1, { isOwner: true }], []],
  ];
  for (const [name, args, expected] of cases) assert.deepEqual(actions(...args), expected, name);
});
