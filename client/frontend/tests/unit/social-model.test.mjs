import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  activityTextFor, normalizeActivityType, matchesPeopleSearch, normalizeSocialSnapshot,
  friendCodeFromSearch, socialPushToastText, memberRole, findFriendOrPartner,
} from '../../core/social-model.js';

test('activity text per type, with the caller fall-back for empty or unknown', () => {
  const cases = [
    [{ activityType: 'playing', activityText: 'Dota 2' }, '🎮 Играет в Dota 2'],
    [{ activityType: 'listening', activityText: 'джаз' }, '🎵 Слушает джаз'],
    [{ activityType: 'watching', activityText: 'кино' }, '👀 Смотрит кино'],
    [{ activityType: 'custom', activityText: 'на паре' }, '💬 на паре'],
    [{ activityType: 'PLAYING', activityText: 'Go' }, '🎮 Играет в Go'],
    [{ activity_type: 'watching', activity_text: 'сериал' }, '👀 Смотрит сериал'],
    [{ activityType: '', activity_type: 'custom', activityText: 'x' }, '💬 x'],
    [{ activityType: 'coding', activityText: 'C++' }, 'FALLBACK'],
    [{ activityType: 'playing', activityText: '   ' }, 'FALLBACK'],
    [{ activityType: 'playing' }, 'FALLBACK'],
    [{}, 'FALLBACK'],
    [null, 'FALLBACK'],
    [{ activityType: 42, activityText: {} }, 'FALLBACK'],
  ];
  for (const [record, expected] of cases) assert.equal(activityTextFor(record, 'FALLBACK'), expected, JSON.stringify(record));
});

test('normalizeActivityType keeps only the four types', () => {
  const cases = [['playing', 'playing'], [' Listening ', 'listening'], ['custom', 'custom'], ['', ''], ['dancing', ''], [null, ''], [7, '']];
  for (const [input, expected] of cases) assert.equal(normalizeActivityType(input), expected, String(input));
});

test('people search matches nickname, either code field and the shown activity line', () => {
  const gamer = { nickname: 'Анна', friendCode: '123456', activityType: 'playing', activityText: 'Factorio' };
  const listener = { nickname: 'Борис', friend_code: '654321', activityType: 'listening', activityText: 'радио' };
  const idlePlayer = { nickname: 'Вера', friendCode: '111222', activityType: 'playing', activityText: '' };
  const cases = [
    ['', [true, true, true]],
    ['   ', [true, true, true]],
    ['играет', [true, false, false]],
    ['ИГРАЕТ', [true, false, false]],
    ['анн', [true, false, false]],
    ['6543', [false, true, false]],
    ['слушает рад', [false, true, false]],
    ['factorio', [true, false, false]],
    ['  борис ', [false, true, false]],
    ['zzz', [false, false, false]],
  ];
  for (const [search, expected] of cases) {
    assert.deepEqual([gamer, listener, idlePlayer].map((r) => matchesPeopleSearch(r, search)), expected, search);
  }
});

test('the snapshot takes only lists of records and applies the guild quota defaults', () => {
  const full = normalizeSocialSnapshot({
    friendCode: '425170',
    friends: { friends: [{ id: 1 }, 'junk', null, [1]], incoming: [{ requestId: 3 }], outgoing: 'nope' },
    conversations: [{ id: 9 }],
    guilds: { guilds: [{ id: 5 }], invites: [{ inviteId: 1 }], canCreate: false, ownedCount: 2, createLimit: 3 },
  });
  assert.deepEqual(full.friends, [{ id: 1 }]);
  assert.deepEqual(full.incoming, [{ requestId: 3 }]);
  assert.deepEqual(full.outgoing, []);
  assert.deepEqual(full.conversations, [{ id: 9 }]);
  assert.equal(full.canCreateGuild, false);
  assert.equal(full.ownedGuildCount, 2);
  assert.equal(full.guildCreateLimit, 3);

  for (const reply of [{}, null, 'text', { guilds: { canCreate: 'no', createLimit: 0 } }, { guilds: { createLimit: -4, ownedCount: 'x' } }]) {
    const snapshot = normalizeSocialSnapshot(reply);
    assert.equal(snapshot.canCreateGuild, true, JSON.stringify(reply));
    assert.equal(snapshot.guildCreateLimit, 5);
    assert.equal(snapshot.ownedGuildCount, 0);
    assert.deepEqual(snapshot.guilds, []);
  }
});

test('the add-friend code comes from the first six digits of the search', () => {
  const cases = [['12-34-56', '123456'], ['1234567', '123456'], ['anna', ''], ['12345', ''], ['id 9 8 7 6 5 4 3', '987654'], ['', '']];
  for (const [search, expected] of cases) assert.equal(friendCodeFromSearch(search), expected, search);
});

test('social pushes announce requests and invitations only', () => {
  const cases = [
    [{ reason: 'friend-request', fromName: 'Анна' }, 'Анна отправил запрос в друзья'],
    [{ reason: 'friend-request' }, 'Пользователь отправил запрос в друзья'],
    [{ reason: 'guild-invite', fromName: 'Борис', guildName: 'Кухня' }, 'Борис приглашает на сервер Кухня'],
    [{ reason: 'guild-invite' }, 'Друг приглашает на сервер '],
    [{ reason: 'presence', fromName: 'X' }, ''],
    [{}, ''],
    [null, ''],
  ];
  for (const [message, expected] of cases) assert.equal(socialPushToastText(message), expected, JSON.stringify(message));
});

test('member role falls back to owner by the guild owner id', () => {
  const guild = { ownerId: 7 };
  const cases = [[{ id: 7 }, 'owner'], [{ id: 8 }, 'member'], [{ id: 8, role: 'admin' }, 'admin'], [{ id: 7, role: 'bogus' }, 'owner']];
  for (const [member, expected] of cases) assert.equal(memberRole(member, guild), expected, JSON.stringify(member));
});

test('a user is found among friends first, then conversation partners', () => {
  const social = { friends: [{ id: 1, nickname: 'friend' }], conversations: [{ id: 1, nickname: 'partner' }, { id: 2, nickname: 'only partner' }] };
  assert.equal(findFriendOrPartner(social, 1).nickname, 'friend');
  assert.equal(findFriendOrPartner(social, '2').nickname, 'only partner');
  assert.equal(findFriendOrPartner(social, 3), null);
  assert.equal(findFriendOrPartner(social, 0), null);
});
