// Replies: a message answers another of the same conversation, and carries its quote in the send reply,
// the push and the history.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  startTestServer, api, registerUser, openSocket, assertRefused, assertOk, makeFriends, binaryMissingReason,
} from './lib/fixtures.mjs';
import { social, createGuild, joinGuild, textChannelOf, pictureAddress, sendDm, sendToChannel } from './lib/community.mjs';

const skip = binaryMissingReason();
const NOT_HERE = 'Сообщение, на которое ты отвечаешь, не найдено в этой переписке';

const history = async (server, user, path) => assertOk(await api(server, 'GET', path, { token: user.token })).messages;
const byId = (messages, id) => messages.find((m) => m.id === id);

describe('replies', { skip, timeout: 120_000 }, () => {
  let server;
  let anna; let boris; let clara;
  let annaSocket; let borisSocket;
  let guild; let general; let other;
  before(async () => {
    server = await startTestServer();
    [anna, boris, clara] = await Promise.all([
      registerUser(server, { nickname: 'Аня' }), registerUser(server, { nickname: 'Боря' }), registerUser(server, { nickname: 'Клара' }),
    ]);
    await makeFriends(server, anna, boris);
    await makeFriends(server, anna, clara);
    guild = await createGuild(server, anna, 'Ответы');
    await joinGuild(server, anna, guild.id, boris);
    general = textChannelOf(guild);
    assertOk(await api(server, 'POST', `/api/guilds/${guild.id}/channels`, {
      token: anna.token, body: { name: 'второй', kind: 'text', password: '' },
    }));
    other = (await social(server, anna)).guilds.guilds.find((g) => g.id === guild.id).channels.find((c) => c.name === 'второй');
    annaSocket = await openSocket(server, anna.token);
    borisSocket = await openSocket(server, boris.token);
  });
  after(async () => {
    annaSocket?.close();
    borisSocket?.close();
    await server?.stop();
  });

  it('quotes a direct message in the send reply, the push and both sides’ history', async () => {
    const asked = assertOk(await sendDm(server, anna, boris, { text: 'Идём в кино?' })).message;
    const answer = assertOk(await sendDm(server, boris, anna, { text: 'Да!', reply_to_message_id: asked.id })).message;
    const quote = { id: asked.id, authorName: 'Аня', text: 'Идём в кино?', deleted: false };
    assert.deepEqual(answer.replyTo, quote);
    const push = await annaSocket.next((m) => m.type === 'dm-message' && m.message.id === answer.id);
    assert.deepEqual(push.message, answer);
    for (const [reader, partner] of [[anna, boris], [boris, anna]]) {
      const messages = await history(server, reader, `/api/dm/${partner.user.id}`);
      assert.deepEqual(byId(messages, answer.id).replyTo, quote);
      assert.equal(byId(messages, asked.id).replyTo, null);
    }
  });

  it('quotes a channel message in the push to every member and in the history; a picture quotes an empty text', async () => {
    const picture = assertOk(await sendDm(server, anna, boris, { image: pictureAddress() })).message;
    const pictureReply = assertOk(await sendDm(server, boris, anna, { text: 'Красиво', reply_to_message_id: picture.id })).message;
    assert.deepEqual(pictureReply.replyTo, { id: picture.id, authorName: 'Аня', text: '', deleted: false });

    assertOk(await sendToChannel(server, boris, general.id, { text: 'Кто сегодня играет?' }));
    const asked = (await annaSocket.next((m) => m.type === 'guild-message' && m.message.text === 'Кто сегодня играет?')).message;
    assertOk(await sendToChannel(server, anna, general.id, { text: 'Я играю', reply_to_message_id: asked.id }));
    const quote = { id: asked.id, authorName: 'Боря', text: 'Кто сегодня играет?', deleted: false };
    for (const socket of [annaSocket, borisSocket]) {
      const push = await socket.next((m) => m.type === 'guild-message' && m.message.text === 'Я играю');
      assert.deepEqual(push.message.replyTo, quote);
    }
    const messages = await history(server, boris, `/api/channels/${general.id}/messages`);
    assert.deepEqual(messages.at(-1).replyTo, quote);
    const found = assertOk(await api(server, 'GET', `/api/channels/${general.id}/search?q=${encodeURIComponent('играю')}`, { token: boris.token }));
    assert.deepEqual(found.messages.map((m) => m.replyTo), [quote]);
  });

  it('refuses with 400 a reply to a message of another conversation or channel, or to none at all', async () => {
    const private1 = assertOk(await sendDm(server, anna, clara, { text: 'секрет для Клары' })).message;
    assertOk(await sendToChannel(server, anna, other.id, { text: 'во втором канале' }));
    const inOther = (await annaSocket.next((m) => m.type === 'guild-message' && m.message.text === 'во втором канале')).message;
    const inDm = assertOk(await sendDm(server, anna, boris, { text: 'личное' })).message;
    // Message ids are unique within their kind, so another conversation's id never names one of this one.
    for (const [send, label] of [
      [() => sendDm(server, boris, anna, { text: 'а?', reply_to_message_id: private1.id }), 'another pair’s message'],
      [() => sendToChannel(server, boris, general.id, { text: 'а?', reply_to_message_id: inOther.id }), 'a message of another channel'],
      [() => sendDm(server, boris, anna, { text: 'а?', reply_to_message_id: 99_999_999 }), 'an id that names nothing'],
    ]) {
      const res = await send();
      assertRefused(res, 400, NOT_HERE);
      assert.ok(!JSON.stringify(res.body).includes('секрет'), `${label}: the refusal shows the quoted text`);
    }
    for (const bad of ['1', 0, -3, 1.5, true, { id: inDm.id }]) {
      assertRefused(await sendDm(server, boris, anna, { text: 'а?', reply_to_message_id: bad }), 400, 'Некорректный ответ на сообщение');
    }
    // Nothing refused was stored.
    const messages = await history(server, anna, `/api/dm/${boris.user.id}`);
    assert.ok(!messages.some((m) => m.text === 'а?'));
    // null means no reply.
    assert.equal(assertOk(await sendDm(server, boris, anna, { text: 'просто так', reply_to_message_id: null })).message.replyTo, null);
  });
});
