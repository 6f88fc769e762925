import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  channelQuotaInfo, guildCreateControl, guildSubtitle, guildUnread, unreadBadgeText, inviteLinkState,
  inviteCandidates, checkGuildName, checkChannelInput, channelQuotaToast,
} from '../../community/model.js';

const channels = (text, voice) => [
  ...Array.from({ length: text }, (_, i) => ({ id: i + 1, kind: 'text' })),
  ...Array.from({ length: voice }, (_, i) => ({ id: 100 + i, kind: 'voice' })),
];

test('channel quotas count per kind, with 20 standing in for a missing or zero limit', () => {
  const cases = [
    [{ channels: channels(3, 1) }, 'text', { kind: 'text', count: 3, limit: 20, reached: false }],
    [{ channels: channels(20, 1) }, 'text', { kind: 'text', count: 20, limit: 20, reached: true }],
    [{ channels: channels(20, 1) }, 'voice', { kind: 'voice', count: 1, limit: 20, reached: false }],
    [{ channels: channels(2, 0), channelLimits: { text: 2, voice: 0 } }, 'text', { kind: 'text', count: 2, limit: 2, reached: true }],
    [{ channels: channels(2, 0), channelLimits: { text: 2, voice: 0 } }, 'voice', { kind: 'voice', count: 0, limit: 20, reached: false }],
    [{ channels: channels(1, 0) }, 'anything', { kind: 'text', count: 1, limit: 20, reached: false }],
    [null, 'voice', { kind: 'voice', count: 0, limit: 20, reached: false }],
  ];
  for (const [guild, kind, expected] of cases) assert.deepEqual(channelQuotaInfo(guild, kind), expected);
  assert.equal(channelQuotaToast(channelQuotaInfo({ channels: channels(20, 0) }, 'text')), 'Лимит текстовых каналов: 20');
  assert.equal(channelQuotaToast({ kind: 'voice', limit: 7 }), 'Лимит голосовых каналов: 7');
});

test('the create-guild control follows the session and the server quota', () => {
  const cases = [
    [{ canCreateGuild: true, ownedGuildCount: 2, guildCreateLimit: 5 }, true, { disabled: false, title: 'Создать свой сервер (2/5)' }],
    [{ canCreateGuild: false, ownedGuildCount: 5, guildCreateLimit: 5 }, true, { disabled: true, title: 'Достигнут лимит: 5 серверов' }],
    [{ canCreateGuild: false, ownedGuildCount: 5, guildCreateLimit: 0 }, true, { disabled: true, title: 'Достигнут лимит: 5 серверов' }],
    [{ canCreateGuild: true, ownedGuildCount: 0, guildCreateLimit: 5 }, false, { disabled: true, title: 'Создать свой сервер (0/5)' }],
  ];
  for (const [social, authenticated, expected] of cases) assert.deepEqual(guildCreateControl(social, authenticated), expected);
});

test('guild rail subtitles name the owner unless it is the user', () => {
  assert.equal(guildSubtitle({ isOwner: true, ownerNickname: 'Я' }), 'твой сервер');
  assert.equal(guildSubtitle({ myRole: 'admin', ownerNickname: 'Аня' }), 'администратор · владелец: Аня');
  assert.equal(guildSubtitle({ myRole: 'member', ownerNickname: 'Аня' }), 'владелец: Аня');
});

test('a guild badge sums its text channels and shows 99+ above 99', () => {
  const guild = { channels: [{ id: 1, kind: 'text' }, { id: 2, kind: 'text' }, { id: 3, kind: 'voice' }] };
  const unread = new Map([[1, 100], [2, 50], [3, 7], [9, 4]]);
  assert.equal(guildUnread(guild, unread), 150);
  assert.equal(unreadBadgeText(guildUnread(guild, unread)), '99+');
  assert.deepEqual([0, 1, 99, 100].map(unreadBadgeText), ['', '1', '99', '99+']);
});

test('invite links: revocation first, then expiry, then the use limit', () => {
  const now = 1_000_000;
  const cases = [
    [{ revoked: true, expiresAt: now - 1, uses: 9, maxUses: 5 }, { active: false, text: 'отозвана' }],
    [{ expiresAt: now, uses: 0, maxUses: 0 }, { active: false, text: 'истекла' }],
    [{ expiresAt: now - 1, uses: 5, maxUses: 5 }, { active: false, text: 'истекла' }],
    [{ expiresAt: 0, uses: 5, maxUses: 5 }, { active: false, text: 'лимит исчерпан' }],
    [{ expiresAt: now + 1, uses: 4, maxUses: 5 }, { active: true, text: '4 использ.' }],
    [{ expiresAt: 0, uses: 12, maxUses: 0 }, { active: true, text: '12 использ.' }],
  ];
  for (const [link, expected] of cases) assert.deepEqual(inviteLinkState(link, now), expected);
});

test('invite candidates leave out bots and members', () => {
  const friends = [{ id: 1, nickname: 'Член' }, { id: 2, nickname: 'Бот', isBot: true }, { id: 3, nickname: 'Друг' }];
  assert.deepEqual(inviteCandidates(friends, { members: [{ id: 1 }] }).map((f) => f.id), [3]);
  assert.deepEqual(inviteCandidates(friends, { members: [{ id: 1 }, { id: 3 }] }), []);
});

test('names are trimmed and cut; a password only goes with a voice channel', () => {
  assert.deepEqual(checkGuildName(' Я '), { error: 'Название слишком короткое' });
  assert.deepEqual(checkGuildName('ab'), { name: 'ab' });
  assert.equal(checkGuildName('x'.repeat(60)).name.length, 48);
  assert.deepEqual(checkChannelInput('   ', 'secret', 'text'), { error: 'Введи название канала' });
  assert.deepEqual(checkChannelInput(`  ${'c'.repeat(40)}  `, 'secret', 'text'), { name: 'c'.repeat(32), password: '' });
  assert.deepEqual(checkChannelInput('voice', ` ${'p'.repeat(70)}`, 'voice'), { name: 'voice', password: ` ${'p'.repeat(63)}` });
});
