// Voice channels: entering, switching and leaving, who is told of it, the voice part of the social
// snapshot, a socket that goes away, and channels a user may not enter.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  startTestServer, api, registerUser, openSocket, signIn, assertOk, assertNoPush, isSocialRefresh, awaitPushUntil,
  binaryMissingReason,
} from './lib/fixtures.mjs';
import { social, createGuild, joinGuild, textChannelOf } from './lib/community.mjs';
import { voiceGuild, createVoiceChannel, switchVoice, joinVoice, peerIds, connectedUser } from './lib/voice.mjs';

const skip = binaryMissingReason();

const isVoiceFrame = (m) => ['peer-joined', 'peer-left', 'voice-switched', 'voice-kicked'].includes(m.type);
const DESCRIPTOR_KEYS = ['activityText', 'activityType', 'avatar', 'id', 'name', 'userId'];

const channelIn = async (server, user, guildId, channelId) => (await social(server, user)).guilds.guilds
  .find((g) => g.id === guildId).channels.find((c) => c.id === channelId);
const memberIn = async (server, viewer, guildId, userId) => (await social(server, viewer)).guilds.guilds
  .find((g) => g.id === guildId).members.find((m) => m.id === userId);

describe('voice channel membership', { skip, timeout: 120_000 }, () => {
  let server;
  before(async () => { server = await startTestServer(); });
  after(() => server?.stop());

  it('joins, switches and leaves, telling exactly the members of each channel', async () => {
    const { guild, users: [anna, boris, vera], voice } = await voiceGuild(server, 'Анна', 'Борис', 'Вера');
    const second = await createVoiceChannel(server, anna, guild.id, 'Второй');
    const stranger = await connectedUser(server, 'Чужой');

    const first = await joinVoice(anna, voice.id);
    assert.deepEqual(first.peers, []);
    assert.equal(first.musicBot, null);
    assert.equal(first.channel.guildId, guild.id);
    assert.equal(first.channel.kind, 'voice');
    assert.equal(first.channel.users, 1);
    assert.equal(first.channel.protected, false);

    const borisJoin = await joinVoice(boris, voice.id);
    assert.deepEqual(peerIds(borisJoin), [anna.id]);
    assert.deepEqual(Object.keys(borisJoin.peers[0]).sort(), DESCRIPTOR_KEYS);
    assert.deepEqual(borisJoin.peers[0], {
      id: anna.id, name: 'Анна', avatar: '', userId: anna.user.id, activityType: '', activityText: '',
    });
    assert.equal(borisJoin.channel.users, 2);
    const joined = await anna.socket.next('peer-joined');
    assert.deepEqual(joined.peer, {
      id: boris.id, name: 'Борис', avatar: '', userId: boris.user.id, activityType: '', activityText: '',
    });

    // Vera enters the other channel: nobody in the first hears of it.
    const veraJoin = await joinVoice(vera, second.id);
    assert.deepEqual(veraJoin.peers, []);
    await assertNoPush(anna.socket, (m) => m.type.startsWith('peer-'), 'peer push from another channel');

    const moved = await joinVoice(boris, second.id);
    assert.deepEqual(peerIds(moved), [vera.id]);
    assert.deepEqual(await anna.socket.next('peer-left'), { type: 'peer-left', peerId: boris.id });
    assert.equal((await vera.socket.next('peer-joined')).peer.id, boris.id);

    const left = await switchVoice(boris, 0);
    assert.deepEqual(left, { type: 'voice-switched', channel: null, peers: [], musicBot: null });
    assert.equal((await vera.socket.next('peer-left')).peerId, boris.id);
    // Leaving again is harmless and answered the same way.
    assert.deepEqual(await switchVoice(boris, 0), left);

    for (const [user, label] of [[anna, 'Анна'], [boris, 'Борис'], [vera, 'Вера'], [stranger, 'Чужой']]) {
      await assertNoPush(user.socket, (m) => m.type.startsWith('peer-'), `stray peer push to ${label}`);
    }
    await assertNoPush(stranger.socket, isVoiceFrame, 'voice push to a stranger');
  });

  it('answers a repeat of the joined channel with no peers and tells nobody', async () => {
    const { users: [anna, boris], voice } = await voiceGuild(server, 'Анна', 'Борис');
    await joinVoice(anna, voice.id);
    await joinVoice(boris, voice.id);
    await anna.socket.next('peer-joined');
    const repeat = await joinVoice(boris, voice.id);
    assert.deepEqual(repeat.peers, []);
    assert.equal(repeat.channel.users, 2);
    await assertNoPush(anna.socket, (m) => m.type.startsWith('peer-'), 'peer push after a repeat');
  });

  it('shows who is in voice in the snapshot of the same guild only, announced as voice-presence', async () => {
    const { guild, users: [anna, boris, vera], voice } = await voiceGuild(server, 'Анна', 'Борис', 'Вера');
    // Anna also shares another guild with Gleb, who must not learn of her voice channel.
    const gleb = await connectedUser(server, 'Глеб');
    const other = await createGuild(server, anna, 'Другой');
    await joinGuild(server, anna, other.id, gleb);
    gleb.socket.collect();
    vera.socket.collect();

    await joinVoice(anna, voice.id);
    await joinVoice(boris, voice.id);
    await awaitPushUntil(vera.socket, isSocialRefresh('voice-presence'),
      async () => (await channelIn(server, vera, guild.id, voice.id)).users === 2);
    assert.equal((await memberIn(server, vera, guild.id, anna.user.id)).voiceChannelId, voice.id);
    assert.equal((await memberIn(server, vera, guild.id, boris.user.id)).voiceChannelId, voice.id);
    assert.equal((await memberIn(server, vera, guild.id, vera.user.id)).voiceChannelId, 0);
    assert.equal((await memberIn(server, gleb, other.id, anna.user.id)).voiceChannelId, 0);
    for (const channel of (await social(server, gleb)).guilds.guilds.find((g) => g.id === other.id).channels) {
      assert.equal(channel.users, 0);
    }
    await assertNoPush(gleb.socket, isSocialRefresh('voice-presence'), 'voice-presence from another guild');

    await switchVoice(anna, 0);
    await awaitPushUntil(vera.socket, isSocialRefresh('voice-presence'),
      async () => (await channelIn(server, vera, guild.id, voice.id)).users === 1);
    assert.equal((await memberIn(server, vera, guild.id, anna.user.id)).voiceChannelId, 0);
  });

  it('takes a closed socket out of its channel at once', async () => {
    const { guild, users: [anna, boris, vera], voice } = await voiceGuild(server, 'Анна', 'Борис', 'Вера');
    await joinVoice(anna, voice.id);
    await joinVoice(boris, voice.id);
    await anna.socket.next('peer-joined');
    vera.socket.collect();
    await boris.socket.close();
    assert.deepEqual(await anna.socket.next('peer-left'), { type: 'peer-left', peerId: boris.id });
    await awaitPushUntil(vera.socket, isSocialRefresh('voice-presence'),
      async () => (await channelIn(server, vera, guild.id, voice.id)).users === 1);
    // A newcomer is not offered the gone connection.
    assert.deepEqual(peerIds(await joinVoice(vera, voice.id)), [anna.id]);
  });

  it('keeps a user in one voice channel: another device joining takes the first one out', async () => {
    const { guild, users: [anna, boris], voice } = await voiceGuild(server, 'Анна', 'Борис');
    const second = await createVoiceChannel(server, anna, guild.id, 'Второй');
    await joinVoice(anna, voice.id);
    await joinVoice(boris, voice.id);
    await anna.socket.next('peer-joined');
    const laptop = await openSocket(server, assertOk(await signIn(server, boris.login, boris.password)).token);
    const laptopUser = { ...boris, socket: laptop, id: laptop.welcome.self.id };
    await joinVoice(laptopUser, second.id);
    const kicked = await boris.socket.next('voice-kicked');
    assert.equal(kicked.message, 'Голосовой канал открыт на другом устройстве');
    assert.equal((await anna.socket.next('peer-left')).peerId, boris.id);
    assert.equal((await memberIn(server, anna, guild.id, boris.user.id)).voiceChannelId, second.id);
  });

  it('refuses channels that are not voice channels of the user\'s guilds and leaves the user where they were', async () => {
    const { guild, users: [anna, boris], voice } = await voiceGuild(server, 'Анна', 'Борис');
    const foreignOwner = await registerUser(server, { nickname: 'Чужой' });
    const foreign = await createGuild(server, foreignOwner, 'Чужой сервер');
    await joinVoice(anna, voice.id);
    await joinVoice(boris, voice.id);
    await anna.socket.next('peer-joined');

    const cases = [
      { name: 'a text channel', channelId: textChannelOf(guild).id },
      { name: 'a voice channel of a guild the user is not in', channelId: foreign.channels.find((c) => c.kind === 'voice').id },
      { name: 'a channel that does not exist', channelId: 987654321 },
      { name: 'a negative id', channelId: -1 },
      { name: 'a fractional id', channelId: 1.5 },
      { name: 'an id as text', channelId: String(voice.id) },
      { name: 'no id at all', channelId: undefined },
    ];
    for (const c of cases) {
      const answer = await switchVoice(boris, c.channelId);
      assert.deepEqual(answer, { type: 'error', code: 'voice_channel_not_found', message: 'Голосовой канал не найден' }, c.name);
    }
    await assertNoPush(anna.socket, (m) => m.type.startsWith('peer-'), 'peer push after a refusal');
    assert.equal((await memberIn(server, anna, guild.id, boris.user.id)).voiceChannelId, voice.id);
  });

  it('takes people out of a deleted channel or guild, and a member who leaves the guild', async () => {
    const { guild, users: [owner, boris, vera], voice } = await voiceGuild(server, 'Хозяин', 'Борис', 'Вера');
    const doomed = await createVoiceChannel(server, owner, guild.id, 'Временный');
    const kicked = async (user, message) => assert.deepEqual(await user.socket.next('voice-kicked'), { type: 'voice-kicked', message });

    await joinVoice(owner, doomed.id);
    await joinVoice(boris, doomed.id);
    assertOk(await api(server, 'DELETE', `/api/channels/${doomed.id}`, { token: owner.token }));
    assert.deepEqual(await owner.socket.next('voice-switched'), { type: 'voice-switched', channel: null, peers: [], musicBot: null });
    await kicked(boris, 'Канал удалён');

    await joinVoice(owner, voice.id);
    await joinVoice(vera, voice.id);
    owner.socket.collect();
    assertOk(await api(server, 'DELETE', `/api/guilds/${guild.id}/leave`, { token: vera.token }));
    assert.deepEqual((await vera.socket.next('voice-switched')).channel, null);
    assert.equal((await owner.socket.next('peer-left')).peerId, vera.id);

    await joinVoice(boris, voice.id);
    assertOk(await api(server, 'DELETE', `/api/guilds/${guild.id}`, { token: owner.token }));
    assert.deepEqual((await owner.socket.next('voice-switched')).channel, null);
    await kicked(boris, 'Сервер удалён');
    // Nothing of the guild is left in voice: a fresh guild's channel starts empty.
    const fresh = await createGuild(server, owner, 'Новый');
    assert.deepEqual((await joinVoice(owner, fresh.channels.find((c) => c.kind === 'voice').id)).peers, []);
  });
});
