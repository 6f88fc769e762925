import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  findVoiceChannel, joinDecision, switchSound, isDuplicateSnapshot, switchedToastText, passwordPrompt,
  passwordConfirmDecision, normalizeDescriptor, snapshotPeers, snapshotChannel, connectionStateText, mayKick,
  kickQuestion, previewView,
} from '../../voice/model.js';

const open = { id: 7, guildId: 1, name: 'Болталка', kind: 'voice', users: 2 };
const locked = { id: 8, guildId: 1, name: 'Штаб', kind: 'voice', protected: true };
const barred = { id: 9, guildId: 1, name: 'Только админы', kind: 'voice', canConnect: false };
const text = { id: 10, guildId: 1, name: 'общий', kind: 'text' };
const social = {
  guilds: [
    { id: 1, name: 'Кухня', channels: [open, locked, barred, text], members: [] },
    { id: 2, name: 'Пустой', channels: null },
  ],
};

test('a voice channel is found in any guild by its id; text channels and junk ids are not voice channels', () => {
  assert.equal(findVoiceChannel(social, 7).channel, open);
  assert.equal(findVoiceChannel(social, '8').guild.name, 'Кухня');
  for (const id of [10, 0, -7, 7.5, 'abc', null, 99]) assert.equal(findVoiceChannel(social, id), null, String(id));
  assert.equal(findVoiceChannel(null, 7), null);
});

test('a join request runs its checks in order and stops at the first refusal', () => {
  const base = { connected: true, activeId: 0, pendingId: null, password: null };
  const cases = [
    ['unknown channel', { channelId: 99 }, { stage: 'refuse', text: 'Нет доступа к подключению в этот канал' }],
    ['connect not allowed, even offline', { channelId: 9, connected: false }, { stage: 'refuse', text: 'Нет доступа к подключению в этот канал' }],
    ['garbage id', { channelId: 'x' }, { stage: 'refuse', text: 'Нет доступа к подключению в этот канал' }],
    ['leave id', { channelId: 0 }, { stage: 'view-only' }],
    ['offline', { channelId: 7, connected: false }, { stage: 'refuse', text: 'Нет соединения с сервером', showView: true }],
    ['already joined', { channelId: 7, activeId: 7 }, { stage: 'silent', showView: true }],
    ['already pending', { channelId: '7', pendingId: 7 }, { stage: 'silent', showView: true }],
    ['protected without password', { channelId: 8 }, { stage: 'password', showView: true }],
    ['protected with an empty password is sent', { channelId: 8, password: '' }, { stage: 'send', showView: true }],
    ['plain channel', { channelId: 7, activeId: 8 }, { stage: 'send', showView: true }],
  ];
  for (const [name, input, expected] of cases) {
    const found = findVoiceChannel(social, input.channelId);
    assert.deepEqual(joinDecision({ ...base, ...input, found }), expected, name);
  }
});

test('switch answers: sounds, the duplicate guard and the toast', () => {
  const sounds = [[0, 7, 'join'], [7, 0, 'leave'], [7, 8, 'join'], [7, 7, null], [0, 0, null]];
  for (const [from, to, expected] of sounds) assert.equal(switchSound(from, to), expected, `${from}->${to}`);
  const guard = [
    [7, 7, [], 2, true],
    [7, 7, [], 0, false],
    [7, 7, [{ id: 'a' }], 2, false],
    [7, 8, [], 2, false],
    [0, 0, [], 2, false],
    [7, 7, null, 2, false],
  ];
  for (const [from, to, peers, count, expected] of guard) {
    assert.equal(isDuplicateSnapshot(from, to, peers, count), expected, JSON.stringify([from, to, peers, count]));
  }
  assert.equal(switchedToastText(open), 'Голос: Болталка');
  assert.equal(switchedToastText(null), 'Ты вышел из голосового канала');
});

test('password dialog texts and what confirming does with the typed value', () => {
  assert.deepEqual(passwordPrompt(locked, false), { title: 'Штаб', heading: 'Войти в Штаб', placeholder: 'Пароль канала' });
  assert.deepEqual(passwordPrompt(null, true), { title: 'канал', heading: 'Войти в канал', placeholder: 'Неверный пароль — попробуй ещё раз' });
  const cases = [
    [0, 'secret', { action: 'close' }],
    [8, '', { action: 'refuse', text: 'Введи пароль канала' }],
    [8, undefined, { action: 'refuse', text: 'Введи пароль канала' }],
    [8, ' пароль ', { action: 'join', channelId: 8, password: ' пароль ' }],
    [8, 'x'.repeat(80), { action: 'join', channelId: 8, password: 'x'.repeat(64) }],
  ];
  for (const [pending, value, expected] of cases) assert.deepEqual(passwordConfirmDecision(pending, value), expected, `${pending}/${value}`);
});

test('participant descriptors are normalised, and a snapshot drops junk, repeats and the own connection', () => {
  assert.deepEqual(normalizeDescriptor({ id: 12, name: 'Анна', userId: '5', activityType: 'Playing', activityText: 'x'.repeat(90) }), {
    id: '12', name: 'Анна', avatar: '', userId: 5, activityType: 'playing', activityText: 'x'.repeat(80),
  });
  for (const junk of [null, 'c1', { name: 'без id' }, { id: '' }, { id: {} }, { id: 'x'.repeat(200) }, { id: Number.NaN }]) {
    assert.equal(normalizeDescriptor(junk), null, JSON.stringify(junk));
  }
  assert.equal(normalizeDescriptor({ id: 'c1', userId: -3, name: 5 }).userId, 0);
  const list = snapshotPeers([{ id: 'a', name: 'A' }, null, { id: 'self' }, { id: 'b' }, { id: 'a', name: 'A again' }], 'self');
  assert.deepEqual(list.map((p) => [p.id, p.name]), [['a', 'A'], ['b', '']]);
  assert.deepEqual(snapshotPeers('not a list', 'self'), []);
  assert.equal(snapshotChannel(null), null);
  assert.equal(snapshotChannel({ id: 0 }), null);
  assert.deepEqual(snapshotChannel({ id: '7', name: 'Болталка' }), { id: 7, name: 'Болталка' });
});

test('connection states read as the card line', () => {
  const cases = [
    ['connected', '', 'в голосе'], ['connected', '🎮 Играет в Go', '🎮 Играет в Go'], ['connecting', '', 'подключение…'],
    ['failed', 'x', 'ошибка соединения'], ['disconnected', '', 'соединение потеряно'], ['closed', '', 'отключён'], ['new', '', 'new'],
  ];
  for (const [state, activity, expected] of cases) assert.equal(connectionStateText(state, activity), expected, state);
});

test('kick rights: same channel only; the owner kicks anybody but the owner, an admin only plain members', () => {
  const cases = [
    ['owner', 'admin', 7, 7, true],
    ['owner', 'member', 7, 7, true],
    ['owner', 'owner', 7, 7, false],
    ['admin', 'member', 7, 7, true],
    ['admin', 'admin', 7, 7, false],
    ['member', 'member', 7, 7, false],
    ['owner', 'member', 8, 7, false],
    ['owner', 'member', 0, 0, false],
  ];
  for (const [viewerRole, memberRole, memberVoiceChannelId, activeChannelId, expected] of cases) {
    assert.equal(mayKick({ viewerRole, memberRole, memberVoiceChannelId, activeChannelId }), expected, `${viewerRole}/${memberRole}/${memberVoiceChannelId}`);
  }
  assert.equal(kickQuestion('Борис'), 'Отключить Борис от текущего голосового канала?');
  assert.equal(kickQuestion(''), 'Отключить пользователя от текущего голосового канала?');
});

test('the voice preview texts follow the channel and where the user is', () => {
  const members = [{ id: 1, nickname: 'Анна', voiceChannelId: 7 }, { id: 2, nickname: 'Борис', voiceChannelId: 8 }];
  const at = (id) => findVoiceChannel(social, id);
  const cases = [
    ['open, not joined', { found: at(7), activeId: 0, selfId: 's' },
      { hint: 'Посмотрите, кто здесь. Микрофон включится только после подключения.', joinLabel: 'Подключиться к голосу', joinDisabled: false, count: 1 }],
    ['joined here', { found: at(7), activeId: 7, selfId: 's' },
      { hint: 'Вы уже в этом голосовом канале.', joinLabel: 'Открыть голосовой канал', joinDisabled: false, count: 1 }],
    ['joined elsewhere, protected', { found: at(8), activeId: 7, selfId: 's' },
      { hint: 'Для подключения потребуется пароль канала.', joinLabel: 'Перейти в этот канал', joinDisabled: false, count: 1 }],
    ['role may not connect', { found: at(9), activeId: 0, selfId: 's' },
      { hint: 'Ваша роль не разрешает подключение к этому каналу.', joinLabel: 'Подключиться к голосу', joinDisabled: true, count: 0 }],
    ['offline', { found: at(7), activeId: 0, selfId: null },
      { hint: 'Посмотрите, кто здесь. Микрофон включится только после подключения.', joinLabel: 'Подключиться к голосу', joinDisabled: true, count: 1 }],
  ];
  for (const [name, input, expected] of cases) {
    const view = previewView({ ...input, members });
    assert.deepEqual({ hint: view.hint, joinLabel: view.joinLabel, joinDisabled: view.joinDisabled, count: view.members.length }, expected, name);
  }
  const gone = previewView({ found: null, activeId: 0, selfId: 's', members });
  assert.deepEqual([gone.name, gone.context, gone.title, gone.joinDisabled, gone.members.length], ['Канал недоступен', 'Голосовой канал', 'Голосовой канал', true, 0]);
  const shown = previewView({ found: at(7), activeId: 0, selfId: 's', members });
  assert.deepEqual([shown.name, shown.context, shown.title, shown.label], ['Болталка', 'Кухня', 'Болталка', 'ПРОСМОТР КАНАЛА']);
});
