// Share announcements: `screen-share-state` reaches every other connection of the sender's voice channel
// with the identity the server knows; a malformed one, or one from outside voice, reaches nobody.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startTestServer, api, assertOk, assertNoPush, binaryMissingReason } from './lib/fixtures.mjs';
import { voiceGuild, createVoiceChannel, joinVoice, switchVoice, connectedUser } from './lib/voice.mjs';
import { pictureAddress } from './lib/community.mjs';

const skip = binaryMissingReason();

const isShare = (m) => m.type === 'screen-share-state';
const isError = (m) => m.type === 'error';
const share = (fields = {}) => ({ type: 'screen-share-state', active: true, streamId: 'screen:{a1b2}', hasAudio: true, ...fields });

describe('share announcements', { skip, timeout: 120_000 }, () => {
  let server;
  let anna; let boris; let vera; let gleb; let dima; let stranger;

  before(async () => {
    server = await startTestServer();
    const made = await voiceGuild(server, 'Анна', 'Борис', 'Вера', 'Глеб', 'Дима');
    [anna, boris, vera, gleb, dima] = made.users;
    const second = await createVoiceChannel(server, anna, made.guild.id, 'Второй');
    stranger = await connectedUser(server, 'Чужой');
    await joinVoice(anna, made.voice.id);
    await joinVoice(boris, made.voice.id);
    await joinVoice(vera, made.voice.id);
    await joinVoice(gleb, second.id);
    // Dima is in the guild but in no voice channel.
  });
  after(() => server?.stop());

  const everyone = () => [[anna, 'Анна'], [boris, 'Борис'], [vera, 'Вера'], [gleb, 'Глеб'], [dima, 'Дима'], [stranger, 'Чужой']];

  it('reaches every channel mate but the sender, with the sender\'s current name and avatar from the server', async () => {
    // Changed while in voice: the announcement must follow the records, not what the channel saw at the join.
    assertOk(await api(server, 'PATCH', '/api/auth/profile', {
      token: anna.token, body: { nickname: 'Анна Новая', avatar: pictureAddress() },
    }));
    const { avatar } = assertOk(await api(server, 'GET', '/api/auth/me', { token: anna.token })).user;
    assert.match(avatar, /^\/uploads\//);
    for (const mate of [boris, vera]) await mate.socket.next('peer-profile');

    anna.socket.send(share({ from: gleb.id, name: 'Подделка', avatar: 'data:x', target: gleb.id, extra: 1 }));
    const expected = {
      type: 'screen-share-state', from: anna.id, name: 'Анна Новая', avatar, active: true, streamId: 'screen:{a1b2}', hasAudio: true,
    };
    assert.deepEqual(await boris.socket.next(isShare), expected);
    assert.deepEqual(await vera.socket.next(isShare), expected);

    // A stop travels the same way, and a camera share from another sender too.
    boris.socket.send(share({ active: false, streamId: 'camera:xyz', hasAudio: false }));
    for (const mate of [anna, vera]) {
      assert.deepEqual(await mate.socket.next(isShare), {
        type: 'screen-share-state', from: boris.id, name: 'Борис', avatar: '', active: false, streamId: 'camera:xyz', hasAudio: false,
      });
    }
    for (const [user, label] of everyone()) {
      await assertNoPush(user.socket, isShare, `a second or misrouted announcement to ${label}`);
    }
  });

  it('drops a malformed announcement without answering, and passes the longest allowed stream id', async () => {
    const longest = `camera:${'я'.repeat(193)}`; // 200 characters, 393 bytes
    const cases = [
      { name: 'a stream id of 201 characters', fields: { streamId: `screen:${'x'.repeat(194)}` } },
      { name: 'a stream id without a kind', fields: { streamId: '{a1b2}' } },
      { name: 'a stream id of another kind', fields: { streamId: 'window:{a1b2}' } },
      { name: 'a kind in capitals', fields: { streamId: 'Screen:{a1b2}' } },
      { name: 'a kind not at the start', fields: { streamId: 'x screen:{a1b2}' } },
      { name: 'a numeric stream id', fields: { streamId: 42 } },
      { name: 'a null stream id', fields: { streamId: null } },
      { name: 'a stream id in an object', fields: { streamId: { id: 'screen:{a1b2}' } } },
      { name: 'no stream id', fields: { streamId: undefined } },
      { name: 'active as text', fields: { active: 'true' } },
      { name: 'active as a number', fields: { active: 1 } },
      { name: 'active null', fields: { active: null } },
      { name: 'no active', fields: { active: undefined } },
      { name: 'hasAudio as text', fields: { hasAudio: 'false' } },
      { name: 'hasAudio as a number', fields: { hasAudio: 0 } },
      { name: 'no hasAudio', fields: { hasAudio: undefined } },
    ];
    for (const c of cases) anna.socket.send(share(c.fields));
    anna.socket.send(share({ streamId: longest }));
    // Frames are handled in order: the valid one last proves every bad one before it was dropped.
    for (const mate of [boris, vera]) {
      assert.equal((await mate.socket.next(isShare)).streamId, longest);
      const leaked = mate.socket.collect().filter(isShare);
      assert.deepEqual(leaked, [], `malformed announcements passed: ${JSON.stringify(leaked)}`);
    }
    await assertNoPush(anna.socket, isError, 'error answered for a dropped announcement');
  });

  it('drops an announcement from a connection outside voice', async () => {
    dima.socket.send(share());
    stranger.socket.send(share());
    for (const [user, label] of everyone()) {
      await assertNoPush(user.socket, isShare, `announcement delivered to ${label}`);
      await assertNoPush(user.socket, isError, `error answered to ${label}`);
    }
    // A sender who has just left the channel reaches nobody either.
    await switchVoice(vera, 0);
    vera.socket.send(share());
    for (const [user, label] of everyone()) await assertNoPush(user.socket, isShare, `announcement delivered to ${label}`);
  });
});
