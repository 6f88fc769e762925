// Avatars and chat pictures by reference: records and pushes carry a short address, the picture is served
// on its own path as a plain image load, and an address lives exactly as long as its record.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {
  startTestServer, api, registerUser, openSocket, assertRefused, assertOk, makeFriends, binaryMissingReason,
  loadPicture, assertServesPicture,
} from './lib/fixtures.mjs';
import {
  social, createGuild, joinGuild, textChannelOf, pictureAddress, PICTURE_BYTES, sendDm, sendToChannel,
} from './lib/community.mjs';
import { largeAvatar, pngAddress } from '../../tests/support/pictures.mjs';

const skip = binaryMissingReason();
const bytesOf = (value) => Buffer.byteLength(JSON.stringify(value));
const saveAvatar = async (server, user, avatar, extra = {}) => assertOk(await api(server, 'PATCH', '/api/auth/profile', {
  token: user.token, body: { avatar, ...extra },
})).user.avatar;

/** A GET whose path goes out exactly as written (fetch would resolve "..").*/
function rawGet(server, rawPath) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port: server.port, path: rawPath, method: 'GET' }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, body: Buffer.concat(chunks) }));
    });
    req.on('error', reject);
    req.end();
  });
}

describe('messages from a user with a large avatar', { skip, timeout: 120_000 }, () => {
  let server; let anna; let boris; let channel; let borisSocket; let avatar; let address;
  before(async () => {
    server = await startTestServer();
    [anna, boris] = await Promise.all([registerUser(server, { nickname: 'Аня' }), registerUser(server, { nickname: 'Боря' })]);
    await makeFriends(server, anna, boris);
    const guild = await createGuild(server, anna);
    await joinGuild(server, anna, guild.id, boris);
    channel = textChannelOf(guild);
    avatar = largeAvatar();
    assert.ok(avatar.length > 180_000, 'the avatar is not near the limit');
    address = await saveAvatar(server, anna, avatar);
    await assertServesPicture(server, address, avatar);
    borisSocket = await openSocket(server, boris.token);
  });
  after(async () => { await borisSocket?.close(); server?.stop(); });

  it('reaches the other members as a push of under 1 KB carrying the avatar address', async () => {
    assertOk(await sendDm(server, anna, boris, { text: 'я' }));
    const dm = await borisSocket.next('dm-message');
    assertOk(await sendToChannel(server, anna, channel.id, { text: 'я' }));
    const inChannel = await borisSocket.next('guild-message');
    for (const push of [dm, inChannel]) {
      assert.ok(bytesOf(push) < 1024, `${push.type} is ${bytesOf(push)} bytes`);
      assert.equal(push.message.avatar, address);
    }
  });

  it('gives history pages and the snapshot the address, not the picture', async () => {
    for (let i = 0; i < 20; i += 1) assertOk(await sendDm(server, anna, boris, { text: 'ы' }));
    const page = assertOk(await api(server, 'GET', `/api/dm/${anna.user.id}?limit=20`, { token: boris.token }));
    assert.equal(page.messages.length, 20);
    assert.ok(bytesOf(page) < 20 * 1024, `a page of 20 one-letter messages is ${bytesOf(page)} bytes`);
    assert.ok(page.messages.every((m) => m.avatar === address));
    const snapshot = await social(server, boris);
    assert.ok(bytesOf(snapshot) < 8 * 1024, `the snapshot is ${bytesOf(snapshot)} bytes`);
    assert.equal(snapshot.friends.friends.find((f) => f.id === anna.user.id).avatar, address);
    assert.equal(snapshot.guilds.guilds[0].members.find((m) => m.id === anna.user.id).avatar, address);
  });
});

describe('the picture path', { skip, timeout: 120_000 }, () => {
  let server; let anna; let boris; let address;
  before(async () => {
    server = await startTestServer();
    [anna, boris] = await Promise.all([registerUser(server), registerUser(server)]);
    await makeFriends(server, anna, boris);
    address = assertOk(await sendDm(server, anna, boris, { image: pictureAddress() })).message.imageUrl;
  });
  after(() => server?.stop());

  it('serves a picture without key or session, with its type, validator and a year of immutable caching', async () => {
    const res = await loadPicture(server, address);
    assert.equal(res.status, 200);
    assert.deepEqual(res.bytes, PICTURE_BYTES);
    assert.equal(res.headers.get('content-type'), 'image/jpeg');
    assert.equal(res.headers.get('cache-control'), 'public, max-age=31536000, immutable');
    assert.equal(res.headers.get('x-content-type-options'), 'nosniff');
    assert.match(res.headers.get('content-security-policy'), /default-src 'none'; sandbox/);
    assert.equal(res.headers.get('etag'), `"${path.basename(address)}"`);
  });

  it('answers 304 with no body when the validator still matches, and the picture otherwise', async () => {
    const etag = (await loadPicture(server, address)).headers.get('etag');
    for (const [ifNoneMatch, status] of [
      [etag, 304], [`W/${etag}`, 304], [`"other", ${etag}`, 304], ['*', 304], ['"other"', 200], [etag.slice(1, -1), 200],
    ]) {
      const res = await loadPicture(server, address, { 'If-None-Match': ifNoneMatch });
      assert.equal(res.status, status, `If-None-Match: ${ifNoneMatch}`);
      assert.equal(res.bytes.length, status === 304 ? 0 : PICTURE_BYTES.length);
    }
  });

  it('gives every name not made by the server the same 404, and nothing from the data folder', async () => {
    const name = path.basename(address);
    const stem = name.slice(0, 32);
    const key = readFileSync(path.join(server.dataDir, 'server.key'), 'utf8').trim();
    const paths = [
      `/uploads/${'0'.repeat(32)}.jpg`, `/uploads/${stem}.png`, `/uploads/${stem}`, `/uploads/${stem.toUpperCase()}.jpg`,
      `/uploads/${stem}.jpg.png`, `/uploads/${stem}.svg`, `/uploads/x${name}`, `/uploads/${name}/x`, '/uploads/',
      '/uploads/../server.key', '/uploads/..%2Fserver.key', '/uploads/%2e%2e%2fmurmelo.db', '/uploads/server.key',
      `/uploads/${stem}.jpg%00.png`, '/uploads/murmelo.db', `/uploads/%2e%2e/uploads/${name}`,
    ];
    for (const rawPath of paths) {
      const res = await rawGet(server, rawPath);
      assert.equal(res.status, 404, `${rawPath} answered ${res.status}`);
      assert.ok(!res.body.includes(key) && !res.body.includes('SQLite format'), `${rawPath} leaked a file`);
    }
    assert.equal((await rawGet(server, address)).status, 200);
  });
});

describe('the life of an address', { skip, timeout: 120_000 }, () => {
  let server; let anna; let boris;
  before(async () => {
    server = await startTestServer();
    [anna, boris] = await Promise.all([registerUser(server), registerUser(server)]);
  });
  after(() => server?.stop());

  it('keeps an echoed avatar, gives a new picture a new address and stops serving the replaced one', async () => {
    const first = pngAddress(16, 16);
    const firstAddress = await saveAvatar(server, anna, first);
    await assertServesPicture(server, firstAddress, first);
    assert.equal(await saveAvatar(server, anna, firstAddress, { about: 'эхо' }), firstAddress);
    await assertServesPicture(server, firstAddress, first);

    // The same picture again is still a new upload: the address is its version.
    const secondAddress = await saveAvatar(server, anna, first);
    assert.notEqual(secondAddress, firstAddress);
    assert.equal((await loadPicture(server, firstAddress)).status, 404);
    await assertServesPicture(server, secondAddress, first);

    assert.equal(await saveAvatar(server, anna, ''), '');
    assert.equal((await loadPicture(server, secondAddress)).status, 404);
  });

  it("refuses another user's picture address as one's own avatar", async () => {
    const annaAddress = await saveAvatar(server, anna, pngAddress(8, 8));
    const res = await api(server, 'PATCH', '/api/auth/profile', { token: boris.token, body: { avatar: annaAddress } });
    assertRefused(res, 400, 'Недопустимый аватар');
    assert.equal(assertOk(await api(server, 'GET', '/api/auth/me', { token: boris.token })).user.avatar, '');
  });

  it("stops serving a channel's pictures when the channel is deleted", async () => {
    const guild = await createGuild(server, anna);
    const channel = textChannelOf(guild);
    assertOk(await sendToChannel(server, anna, channel.id, { image: pictureAddress() }));
    const page = assertOk(await api(server, 'GET', `/api/channels/${channel.id}/messages`, { token: anna.token }));
    const imageUrl = page.messages.at(-1).imageUrl;
    await assertServesPicture(server, imageUrl, pictureAddress());
    assertOk(await api(server, 'DELETE', `/api/channels/${channel.id}`, { token: anna.token }));
    assert.equal((await loadPicture(server, imageUrl)).status, 404);
  });
});

describe('a database written before pictures were stored apart', { skip, timeout: 120_000 }, () => {
  it('moves inline avatars and pictures to addresses at the first start, dropping a damaged one', async () => {
    const server = await startTestServer();
    try {
      const [anna, boris] = await Promise.all([registerUser(server), registerUser(server)]);
      await makeFriends(server, anna, boris);
      const guild = await createGuild(server, anna);
      const channel = textChannelOf(guild);
      assertOk(await sendDm(server, anna, boris, { text: 'с картинкой' }));
      assertOk(await sendDm(server, anna, boris, { text: 'испорченная' }));
      assertOk(await sendToChannel(server, anna, channel.id, { text: 'в канале' }));
      await server.stop({ keepData: true });

      // Back to how the previous server version kept them: data addresses in the rows, no uploads table
      // (and without what later versions added: the reply columns).
      const avatar = pngAddress(24, 12);
      const damaged = 'data:image/jpeg;base64,@@@';
      execFileSync('sqlite3', [path.join(server.dataDir, 'murmelo.db')], {
        input: `
DROP TRIGGER users_avatar_replaced; DROP TRIGGER users_avatar_dropped;
DROP TRIGGER direct_messages_picture_dropped; DROP TRIGGER channel_messages_picture_dropped;
DROP TABLE uploads;
ALTER TABLE direct_messages DROP COLUMN reply_to; ALTER TABLE channel_messages DROP COLUMN reply_to;
UPDATE users SET avatar = '${avatar}' WHERE id = ${anna.user.id};
UPDATE direct_messages SET image = '${pictureAddress()}' WHERE text = 'с картинкой';
UPDATE direct_messages SET image = '${damaged}' WHERE text = 'испорченная';
UPDATE channel_messages SET image = '${pictureAddress()}' WHERE text = 'в канале';
PRAGMA user_version = 4;
`,
      });
      await server.restart();

      const dms = assertOk(await api(server, 'GET', `/api/dm/${anna.user.id}`, { token: boris.token })).messages;
      const [withPicture, broken] = dms;
      await assertServesPicture(server, withPicture.imageUrl, pictureAddress());
      assert.equal(broken.imageUrl, '');
      await assertServesPicture(server, withPicture.avatar, avatar);
      const inChannel = assertOk(await api(server, 'GET', `/api/channels/${channel.id}/messages`, { token: anna.token })).messages;
      await assertServesPicture(server, inChannel[0].imageUrl, pictureAddress());
      const me = assertOk(await api(server, 'GET', '/api/auth/me', { token: anna.token })).user;
      assert.equal(me.avatar, withPicture.avatar);
    } finally {
      await server.stop();
    }
  });
});
