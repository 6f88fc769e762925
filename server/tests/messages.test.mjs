// Direct and channel messages: sending, history pages, search, pictures, and
// exactly who receives each push.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  startTestServer, api, registerUser, openSocket, signIn, assertRefused, assertOk, makeFriends, assertNoPush,
  binaryMissingReason, assertServesPicture,
} from './lib/fixtures.mjs';
import {
  social, createGuild, joinGuild, textChannelOf, jpegAddress, pictureAddress, PICTURE_BYTES, sendDm, sendToChannel,
} from './lib/community.mjs';

const skip = binaryMissingReason();

const MESSAGE_KEYS = ['avatar', 'fromUserId', 'id', 'imageUrl', 'name', 'reactions', 'replyTo', 'sharedPostId', 'text', 'ts'];
const get = async (server, user, path) => assertOk(await api(server, 'GET', path, { token: user.token }));

/** Reads a whole history backwards page by page; returns the pages (each oldest first). */
async function allPages(server, user, path, limit) {
  const pages = [];
  let before = 0;
  for (;;) {
    const query = `limit=${limit}${before ? `&before=${before}` : ''}`;
    const page = await get(server, user, `${path}${path.includes('?') ? '&' : '?'}${query}`);
    pages.push(page);
    if (!page.hasMore) return pages;
    assert.equal(page.nextBefore, page.messages[0].id);
    before = page.nextBefore;
  }
}

describe('direct messages', { skip, timeout: 120_000 }, () => {
  let server;
  let anna; let boris; let stranger;
  before(async () => {
    server = await startTestServer();
    [anna, boris, stranger] = await Promise.all([
      registerUser(server, { nickname: 'Аня' }), registerUser(server, { nickname: 'Боря' }), registerUser(server),
    ]);
    await makeFriends(server, anna, boris);
  });
  after(() => server?.stop());

  it('stores a message between friends and returns it in the exact record shape', async () => {
    const sent = assertOk(await sendDm(server, anna, boris, { text: '  привет\nкак дела?  ' })).message;
    assert.deepEqual(Object.keys(sent).sort(), MESSAGE_KEYS);
    assert.equal(sent.text, 'привет\nкак дела?');
    assert.equal(sent.fromUserId, anna.user.id);
    assert.equal(sent.name, 'Аня');
    assert.equal(sent.imageUrl, '');
    assert.equal(sent.replyTo, null);
    assert.deepEqual(sent.reactions, []);
    assert.ok(Math.abs(sent.ts - Date.now()) < 60_000, `ts ${sent.ts} is not milliseconds of now`);
    const history = await get(server, boris, `/api/dm/${anna.user.id}`);
    assert.deepEqual(history.messages.at(-1), sent);
  });

  it('pages through a long history backwards without gaps or repeats', async () => {
    const [carl, dora] = await Promise.all([registerUser(server), registerUser(server)]);
    await makeFriends(server, carl, dora);
    const texts = Array.from({ length: 25 }, (_, i) => `сообщение ${i + 1}`);
    for (const [i, text] of texts.entries()) assertOk(await sendDm(server, i % 2 ? dora : carl, i % 2 ? carl : dora, { text }));
    const pages = await allPages(server, carl, `/api/dm/${dora.user.id}`, 10);
    assert.deepEqual(pages.map((p) => p.messages.length), [10, 10, 5]);
    assert.deepEqual(pages.reverse().flatMap((p) => p.messages.map((m) => m.text)), texts);
    // Without parameters: the latest messages, oldest first.
    const latest = await get(server, dora, `/api/dm/${carl.user.id}`);
    assert.deepEqual(latest.messages.map((m) => m.text), texts);
    assert.equal(latest.hasMore, false);
  });

  it('finds messages by a part of a word, in any case, newest first page by page', async () => {
    const [carl, dora] = await Promise.all([registerUser(server), registerUser(server)]);
    await makeFriends(server, carl, dora);
    for (const text of ['Встречаемся у МОСТА', 'купи хлеба', 'мостовая закрыта', 'мост', '50% скидка "мост"']) {
      assertOk(await sendDm(server, carl, dora, { text }));
    }
    assertOk(await sendDm(server, anna, boris, { text: 'чужой мост' }));
    const found = await get(server, dora, `/api/dm/${carl.user.id}/search?q=${encodeURIComponent('мост')}`);
    assert.deepEqual(found.messages.map((m) => m.text), ['Встречаемся у МОСТА', 'мостовая закрыта', 'мост', '50% скидка "мост"']);
    const pages = await allPages(server, dora, `/api/dm/${carl.user.id}/search?q=${encodeURIComponent('МоСт')}`, 3);
    assert.deepEqual(pages.map((p) => p.messages.length), [3, 1]);
    // Search syntax in the term is plain text.
    const quoted = await get(server, dora, `/api/dm/${carl.user.id}/search?q=${encodeURIComponent('"мост"')}`);
    assert.deepEqual(quoted.messages.map((m) => m.text), ['50% скидка "мост"']);
    for (const q of ['', 'мо', '  а  ', 'я'.repeat(101)]) {
      assertRefused(await api(server, 'GET', `/api/dm/${carl.user.id}/search?q=${encodeURIComponent(q)}`, { token: dora.token }), 400,
        'Для поиска введи от 3 до 100 символов');
    }
  });

  it('refuses bad messages and paging parameters with Russian texts', async () => {
    for (const [body, status, detail] of [
      [{}, 400, 'Сообщение пустое'],
      [{ text: '   ' }, 400, 'Сообщение пустое'],
      [{ text: 'я'.repeat(1001) }, 400, 'Сообщение длиннее 1000 символов'],
      [{ text: 5 }, 400, undefined],
      [{ text: 'ок', shared_post_id: 3 }, 404, 'Публикация недоступна'],
      [{ text: 'ок', reply_to_message_id: 'x' }, 400, undefined],
    ]) {
      assertRefused(await sendDm(server, anna, boris, body), status, detail);
    }
    assertOk(await sendDm(server, anna, boris, { text: 'я'.repeat(1000) }));
    for (const query of ['limit=0', 'limit=101', 'limit=abc', 'before=-4', 'before=1e3', 'q=%ZZ']) {
      assertRefused(await api(server, 'GET', `/api/dm/${boris.user.id}?${query}`, { token: anna.token }), 400);
    }
  });

  it('accepts a JPEG picture and refuses one too large, of another type, forged, truncated or with more behind it', async () => {
    const picture = pictureAddress();
    const sent = assertOk(await sendDm(server, anna, boris, { image: picture })).message;
    await assertServesPicture(server, sent.imageUrl, picture);
    assert.equal(sent.text, '');
    const pngBytes = Buffer.from('89504e470d0a1a0a0000000d49484452', 'hex');
    for (const [image, status] of [
      [jpegAddress({ padding: 680_000 }), 413],
      [`data:image/png;base64,${pngBytes.toString('base64')}`, 400],
      [`data:image/jpeg;base64,${pngBytes.toString('base64')}`, 400],
      ['data:image/jpeg;base64,/9j/4A*Q', 400],
      [jpegAddress({ width: 20000, height: 100 }), 400],
      [jpegAddress({ width: 0, height: 100 }), 400],
      // A header alone, claiming a huge canvas in a few hundred bytes.
      [jpegAddress({ width: 8192, height: 8192, padding: 300 }), 400],
      [jpegAddress({ width: 1600, height: 1067 }), 400],
      [pictureAddress(PICTURE_BYTES.subarray(0, PICTURE_BYTES.length - 40)), 400],
      [pictureAddress(Buffer.concat([PICTURE_BYTES, Buffer.from('<html><script>alert(1)</script></html>')])), 400],
      ['https://example.com/cat.jpg', 400],
      [{ url: 'x' }, 400],
    ]) {
      const res = await sendDm(server, anna, boris, { image });
      assertRefused(res, status);
    }
    const history = await get(server, boris, `/api/dm/${anna.user.id}`);
    assert.equal(history.messages.filter((m) => m.imageUrl).length, 1);
  });

  it('keeps strangers out and lets a former friend go on in an existing conversation', async () => {
    assertRefused(await sendDm(server, stranger, anna, { text: 'эй' }), 403, 'Писать можно только друзьям');
    assertRefused(await sendDm(server, anna, stranger, { text: 'эй' }), 403, 'Писать можно только друзьям');
    assertRefused(await api(server, 'POST', '/api/dm/99999999', { token: anna.token, body: { text: 'эй' } }), 403, 'Писать можно только друзьям');
    assertRefused(await sendDm(server, anna, anna, { text: 'я' }), 400);
    assertRefused(await api(server, 'GET', `/api/dm/${anna.user.id}`, { token: stranger.token }), 404);
    assertRefused(await api(server, 'GET', '/api/dm/99999999', { token: stranger.token }), 404);

    const [carl, dora] = await Promise.all([registerUser(server, { nickname: 'Карл' }), registerUser(server)]);
    await makeFriends(server, carl, dora);
    assertOk(await sendDm(server, carl, dora, { text: 'до удаления' }));
    assertOk(await api(server, 'DELETE', `/api/friends/${carl.user.id}`, { token: dora.token }));
    assertOk(await sendDm(server, carl, dora, { text: 'после удаления' }));
    const history = await get(server, dora, `/api/dm/${carl.user.id}`);
    assert.deepEqual(history.messages.map((m) => m.text), ['до удаления', 'после удаления']);
    // The former friend is now a conversation partner; friends are not listed there.
    assert.deepEqual((await social(server, dora)).conversations, [{ id: carl.user.id, nickname: 'Карл', isBot: false }]);
    assert.deepEqual((await social(server, anna)).conversations, []);
  });
});

describe('channel messages', { skip, timeout: 120_000 }, () => {
  let server;
  let owner; let member; let outsider;
  let guild; let channel; let voice;
  before(async () => {
    server = await startTestServer();
    [owner, member, outsider] = await Promise.all([registerUser(server, { nickname: 'Хозяин' }), registerUser(server), registerUser(server)]);
    guild = await createGuild(server, owner, 'Болталка');
    channel = textChannelOf(guild);
    voice = guild.channels.find((c) => c.kind === 'voice');
    await joinGuild(server, owner, guild.id, member);
  });
  after(() => server?.stop());

  it('pages a channel history of more than one page and tags every message with its channel', async () => {
    const texts = Array.from({ length: 23 }, (_, i) => `строка ${i + 1}`);
    for (const [i, text] of texts.entries()) assertOk(await sendToChannel(server, i % 3 ? member : owner, channel.id, { text }));
    const pages = await allPages(server, member, `/api/channels/${channel.id}/messages`, 10);
    assert.deepEqual(pages.map((p) => p.messages.length), [10, 10, 3]);
    const all = pages.reverse().flatMap((p) => p.messages);
    assert.deepEqual(all.map((m) => m.text), texts);
    assert.deepEqual(Object.keys(all[0]).sort(), [...MESSAGE_KEYS, 'channelId', 'channelName', 'guildId', 'guildName'].sort());
    assert.deepEqual([all[0].channelId, all[0].guildId, all[0].guildName, all[0].channelName], [channel.id, guild.id, 'Болталка', channel.name]);
    assert.deepEqual(all.map((m) => m.fromUserId), texts.map((_, i) => (i % 3 ? member : owner).user.id));
  });

  it('searches a channel for members only', async () => {
    assertOk(await sendToChannel(server, owner, channel.id, { text: 'Совещание в пятницу' }));
    const found = await get(server, member, `/api/channels/${channel.id}/search?q=${encodeURIComponent('СОВЕЩ')}`);
    assert.deepEqual(found.messages.map((m) => m.text), ['Совещание в пятницу']);
    assert.equal(found.messages[0].channelId, channel.id);
    assertRefused(await api(server, 'GET', `/api/channels/${channel.id}/search?q=abc`, { token: outsider.token }), 404);
  });

  it('keeps outsiders out of reading, writing and searching, and voice channels hold no messages', async () => {
    for (const [method, path] of [['GET', `/api/channels/${channel.id}/messages`], ['POST', `/api/channels/${channel.id}/messages`],
      ['GET', `/api/channels/${voice.id}/messages`], ['POST', `/api/channels/${voice.id}/messages`], ['GET', '/api/channels/99999999/messages']]) {
      assertRefused(await api(server, method, path, { token: outsider.token, body: method === 'POST' ? { text: 'я тут' } : undefined }), 404);
    }
    assertRefused(await sendToChannel(server, member, voice.id, { text: 'голосом' }), 404);
    const history = await get(server, owner, `/api/channels/${channel.id}/messages`);
    assert.ok(!history.messages.some((m) => m.text === 'я тут' || m.text === 'голосом'));
  });
});

describe('message fan-out', { skip, timeout: 120_000 }, () => {
  let server;
  let anna; let boris; let clara; let dima;
  let s;
  before(async () => {
    server = await startTestServer();
    [anna, boris, clara, dima] = await Promise.all([
      registerUser(server, { nickname: 'Аня' }), registerUser(server), registerUser(server), registerUser(server),
    ]);
    await makeFriends(server, anna, boris);
    await makeFriends(server, anna, dima);
    const annaSecond = assertOk(await signIn(server, anna.login, anna.password)).token;
    s = {
      anna1: await openSocket(server, anna.token), anna2: await openSocket(server, annaSecond),
      boris: await openSocket(server, boris.token), clara: await openSocket(server, clara.token), dima: await openSocket(server, dima.token),
    };
  });
  after(async () => {
    for (const socket of Object.values(s || {})) socket.close();
    await server?.stop();
  });

  const drainAll = async () => { for (const socket of Object.values(s)) { await socket.sync(); socket.collect(); } };
  const isMessage = (type, text) => (m) => m.type === type && m.message?.text === text;

  it('sends a direct message to every socket of the partner and to no socket of the sender or anyone else', async () => {
    await drainAll();
    const sent = assertOk(await sendDm(server, anna, boris, { text: 'только Боре' })).message;
    const push = await s.boris.next(isMessage('dm-message', 'только Боре'));
    assert.deepEqual(push.message, sent);
    for (const name of ['anna1', 'anna2', 'clara', 'dima']) await assertNoPush(s[name], (m) => m.type === 'dm-message', `dm-message to ${name}`);
  });

  it('sends a channel message to every socket of every member, the sender’s included, and to nobody else', async () => {
    const guild = await createGuild(server, anna, 'Комната');
    await joinGuild(server, anna, guild.id, boris, clara);
    await drainAll();
    assertOk(await sendToChannel(server, clara, textChannelOf(guild).id, { text: 'всем привет' }));
    const pushes = [];
    for (const name of ['anna1', 'anna2', 'boris', 'clara']) pushes.push((await s[name].next(isMessage('guild-message', 'всем привет'))).message);
    for (const message of pushes) assert.deepEqual(message, pushes[0]);
    assert.equal(pushes[0].fromUserId, clara.user.id);
    assert.equal(pushes[0].guildName, 'Комната');
    // Dima is Anna's friend but not a member.
    await assertNoPush(s.dima, () => true, 'push to a non-member');
    // Each member got it exactly once.
    for (const name of ['anna1', 'anna2', 'boris', 'clara']) await assertNoPush(s[name], (m) => m.type === 'guild-message', `second guild-message to ${name}`);
  });
});

describe('search looks at the messages only', { skip, timeout: 120_000 }, () => {
  let server;
  before(async () => { server = await startTestServer(); });
  after(() => server?.stop());

  it('does not match the channel marker: in a channel with a three-digit id its number finds nothing', async () => {
    const owner = await registerUser(server);
    // Channel ids run up with every channel made; make them until a text channel has three digits.
    let channel = null;
    for (let g = 0; g < 5 && !channel; g += 1) {
      const guild = await createGuild(server, owner, `Сервер ${g}`);
      for (let i = 0; i < 19 && !channel; i += 1) {
        assertOk(await api(server, 'POST', `/api/guilds/${guild.id}/channels`, {
          token: owner.token, body: { name: `канал-${i}`, kind: 'text' },
        }));
        const made = (await social(server, owner)).guilds.guilds.find((x) => x.id === guild.id).channels
          .find((c) => c.name === `канал-${i}`);
        if (made.id >= 100) channel = made;
      }
    }
    assert.ok(channel, 'no channel with a three-digit id was made');
    for (const text of ['первое', 'второе', `канал номер ${channel.id}`]) {
      assertOk(await sendToChannel(server, owner, channel.id, { text }));
    }
    const found = await get(server, owner, `/api/channels/${channel.id}/search?q=${channel.id}`);
    assert.deepEqual(found.messages.map((m) => m.text), [`канал номер ${channel.id}`]);
  });
});
