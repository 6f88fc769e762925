// The social graph between two and three users: requests by code, answers,
// removal, presence, profiles, and which pushes reach whom.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  startTestServer, startServer, api, registerUser, openSocket, assertRefused, assertOk,
  makeFriends, assertNoPush, isSocialRefresh, awaitPushUntil, binaryMissingReason, assertServesPicture,
} from './lib/fixtures.mjs';
import { createGuild, joinGuild, sendDm } from './lib/community.mjs';

const skip = binaryMissingReason();

const social = async (server, user) => assertOk(await api(server, 'GET', '/api/social', { token: user.token }));
const requestByCode = (server, from, code) => api(server, 'POST', '/api/friends/request', {
  token: from.token, body: { friendCode: code },
});
const respond = (server, user, requestId, accept) => api(server, 'POST', `/api/friends/requests/${requestId}/respond`, {
  token: user.token, body: { accept },
});

async function incomingFrom(server, user, from) {
  const snapshot = await social(server, user);
  return snapshot.friends.incoming.find((r) => r.friendCode === from.user.friendCode);
}

/** A six-digit code no account in `users` holds. */
function freeCode(users) {
  const taken = new Set(users.map((u) => u.user.friendCode));
  for (let n = 100000; ; n += 7919) {
    const code = String(n % 900000 + 100000);
    if (!taken.has(code)) return code;
  }
}

describe('social snapshot', { skip, timeout: 90_000 }, () => {
  let server;
  before(async () => { server = await startTestServer(); });
  after(() => server?.stop());

  it('has the exact shape for a new account', async () => {
    const user = await registerUser(server);
    const snapshot = await social(server, user);
    const { friendCode, ...rest } = snapshot;
    if (friendCode !== undefined) assert.equal(friendCode, user.user.friendCode);
    assert.deepEqual(Object.keys(rest).sort(), ['conversations', 'friends', 'guilds']);
    assert.deepEqual(rest.friends, { friends: [], incoming: [], outgoing: [] });
    assert.deepEqual(rest.conversations, []);
    const { guilds } = rest;
    assert.deepEqual(guilds.guilds, []);
    assert.deepEqual(guilds.invites, []);
    assert.equal(guilds.ownedCount, 0);
    assert.ok(Number.isInteger(guilds.createLimit) && guilds.createLimit > 0, `createLimit ${guilds.createLimit}`);
    assert.equal(guilds.canCreate, true);
  });
});

describe('friend requests between three users', { skip, timeout: 90_000 }, () => {
  let server;
  let anna; let boris; let clara;
  let sockets;
  before(async () => {
    server = await startTestServer();
    [anna, boris, clara] = await Promise.all([
      registerUser(server, { nickname: 'Анна' }),
      registerUser(server, { nickname: 'Борис' }),
      registerUser(server, { nickname: 'Клара' }),
    ]);
    sockets = {
      anna: await openSocket(server, anna.token),
      boris: await openSocket(server, boris.token),
      clara: await openSocket(server, clara.token),
    };
  });
  after(async () => {
    if (sockets) await Promise.all(Object.values(sockets).map((s) => s.close()));
    await server?.stop();
  });

  it('a request reaches the addressee with the sender name and no one else', async () => {
    const res = assertOk(await requestByCode(server, anna, boris.user.friendCode));
    assert.equal(res.accepted, false);
    assert.equal(res.user.nickname, 'Борис');
    assert.equal(res.user.isBot, false);

    const push = await sockets.boris.next(isSocialRefresh('friend-request'));
    assert.equal(push.fromName, 'Анна');
    await assertNoPush(sockets.clara, isSocialRefresh(), 'push to a stranger');

    const annaView = await social(server, anna);
    assert.deepEqual(annaView.friends.outgoing.map((r) => [r.nickname, r.friendCode]), [['Борис', boris.user.friendCode]]);
    const incoming = await incomingFrom(server, boris, anna);
    assert.ok(Number.isInteger(incoming.requestId), `requestId ${incoming.requestId}`);
    assert.equal(incoming.nickname, 'Анна');
    assert.equal((await social(server, clara)).friends.incoming.length, 0);

    assertRefused(await requestByCode(server, anna, boris.user.friendCode), 409);
  });

  it('accepting makes both friends with full records and tells the requester', async () => {
    const incoming = await incomingFrom(server, boris, anna);
    assertRefused(await respond(server, anna, incoming.requestId, true), 404); // only the addressee answers
    assertRefused(await respond(server, clara, incoming.requestId, true), 404);

    assertOk(await respond(server, boris, incoming.requestId, true));
    await sockets.anna.next(isSocialRefresh('friend-response'));
    await assertNoPush(sockets.clara, isSocialRefresh(), 'push to a stranger');

    const annaView = await social(server, anna);
    const borisView = await social(server, boris);
    assert.deepEqual(annaView.friends.incoming, []);
    assert.deepEqual(annaView.friends.outgoing, []);
    assert.deepEqual(borisView.friends.incoming, []);
    assert.equal(annaView.friends.friends.length, 1);
    assert.deepEqual(annaView.friends.friends[0], {
      id: boris.user.id,
      nickname: 'Борис',
      friendCode: boris.user.friendCode,
      avatar: '',
      online: true,
      activityType: '',
      activityText: '',
      isBot: false,
      botKind: '',
    });
    assert.deepEqual(borisView.friends.friends.map((f) => f.id), [anna.user.id]);

    assertRefused(await respond(server, boris, incoming.requestId, true), 404); // already answered
    assertRefused(await requestByCode(server, anna, boris.user.friendCode), 409);
    assertRefused(await requestByCode(server, boris, anna.user.friendCode), 409);
  });

  it('declining removes the request, tells the requester and makes no friendship', async () => {
    assertOk(await requestByCode(server, anna, clara.user.friendCode));
    assert.equal((await sockets.clara.next(isSocialRefresh('friend-request'))).fromName, 'Анна');
    const incoming = await incomingFrom(server, clara, anna);
    assertOk(await respond(server, clara, incoming.requestId, false));
    await sockets.anna.next(isSocialRefresh('friend-response'));
    await assertNoPush(sockets.boris, isSocialRefresh('friend-request'), 'request push to a third user');

    const annaView = await social(server, anna);
    assert.deepEqual(annaView.friends.outgoing, []);
    assert.deepEqual(annaView.friends.friends.map((f) => f.id), [boris.user.id]);
    assert.deepEqual((await social(server, clara)).friends.friends, []);
  });

  it('a request answered by a request the other way makes friends at once', async () => {
    sockets.clara.collect();
    assertOk(await requestByCode(server, clara, anna.user.friendCode));
    await sockets.anna.next(isSocialRefresh('friend-request'));
    const mutual = assertOk(await requestByCode(server, anna, clara.user.friendCode));
    assert.equal(mutual.accepted, true);
    await sockets.clara.next(isSocialRefresh('friend-response'));

    const claraView = await social(server, clara);
    assert.deepEqual(claraView.friends.friends.map((f) => f.id), [anna.user.id]);
    assert.deepEqual(claraView.friends.outgoing, []);
    assert.deepEqual((await social(server, anna)).friends.incoming, []);
  });

  it('removing a friend works both ways, tells the other side only, and a second removal is 404', async () => {
    sockets.boris.collect();
    assertOk(await api(server, 'DELETE', `/api/friends/${anna.user.id}`, { token: clara.token }));
    await sockets.anna.next(isSocialRefresh('friend-removed'));
    await assertNoPush(sockets.boris, isSocialRefresh('friend-removed'), 'removal push to a third user');

    assert.deepEqual((await social(server, anna)).friends.friends.map((f) => f.id), [boris.user.id]);
    assert.deepEqual((await social(server, clara)).friends.friends, []);
    assertRefused(await api(server, 'DELETE', `/api/friends/${anna.user.id}`, { token: clara.token }), 404);
    assertRefused(await api(server, 'DELETE', `/api/friends/${boris.user.id}`, { token: clara.token }), 404);
  });

  const badCodes = [
    { name: 'own code', code: () => anna.user.friendCode, status: 400, detail: 'Нельзя добавить себя' },
    { name: 'unknown code', code: () => freeCode([anna, boris, clara]), status: 404, detail: 'Пользователь с таким ID не найден' },
    { name: 'five digits', code: () => '12345', status: 400 },
    { name: 'seven digits', code: () => '1234567', status: 400 },
    { name: 'letters', code: () => 'abcdef', status: 400 },
    { name: 'empty', code: () => '', status: 400 },
  ];
  for (const bad of badCodes) {
    it(`refuses a friend request with ${bad.name}`, async () => {
      assertRefused(await requestByCode(server, anna, bad.code()), bad.status, bad.detail);
    });
  }
});

describe('simultaneous friend requests', { skip, timeout: 90_000 }, () => {
  let server;
  before(async () => { server = await startTestServer(); });
  after(() => server?.stop());

  it('requests crossing each other end in one friendship, never in two pending requests', async () => {
    const users = await Promise.all(Array.from({ length: 8 }, () => registerUser(server)));
    const pairs = [[0, 1], [2, 3], [4, 5], [6, 7]].map(([a, b]) => [users[a], users[b]]);
    const replies = await Promise.all(pairs.flatMap(([a, b]) => [
      requestByCode(server, a, b.user.friendCode), requestByCode(server, b, a.user.friendCode),
    ]));
    for (const res of replies) assert.ok(res.status === 200 || res.status === 409, `HTTP ${res.status} ${res.text}`);
    for (const [a, b] of pairs) {
      for (const [self, other] of [[a, b], [b, a]]) {
        const view = await social(server, self);
        assert.deepEqual(view.friends.friends.map((f) => f.id), [other.user.id], `${self.login} and ${other.login} are not friends`);
        assert.deepEqual(view.friends.incoming, []);
        assert.deepEqual(view.friends.outgoing, []);
      }
    }
  });

  it('the same request sent twice at once is stored once', async () => {
    const [a, b] = await Promise.all([registerUser(server), registerUser(server)]);
    const replies = await Promise.all([1, 2, 3].map(() => requestByCode(server, a, b.user.friendCode)));
    assert.deepEqual(replies.map((r) => r.status).sort(), [200, 409, 409]);
    assert.equal((await social(server, b)).friends.incoming.length, 1);
    assert.equal((await social(server, a)).friends.outgoing.length, 1);
  });
});

describe('presence', { skip, timeout: 90_000 }, () => {
  let server;
  before(async () => { server = await startTestServer(); });
  after(() => server?.stop());

  it('reaches friends on the first socket and the last close, never strangers', async () => {
    const [anna, boris, clara] = await Promise.all([registerUser(server), registerUser(server), registerUser(server)]);
    await makeFriends(server, anna, boris);
    const borisSocket = await openSocket(server, boris.token);
    const claraSocket = await openSocket(server, clara.token);
    const friendOnline = async () => (await social(server, boris)).friends.friends.find((f) => f.id === anna.user.id).online;
    assert.equal(await friendOnline(), false);

    const annaFirst = await openSocket(server, anna.token);
    await awaitPushUntil(borisSocket, isSocialRefresh('presence'), friendOnline);
    await assertNoPush(claraSocket, isSocialRefresh(), 'presence push to a stranger');

    const annaSecond = await openSocket(server, assertOk(await api(server, 'POST', '/api/auth/login', {
      body: { login: anna.login, password: anna.password },
    })).token);
    await annaFirst.close();
    await annaSecond.sync();
    assert.equal(await friendOnline(), true, 'one live socket keeps the user online');

    borisSocket.collect();
    await annaSecond.close();
    await awaitPushUntil(borisSocket, isSocialRefresh('presence'), async () => !(await friendOnline()));
    await assertNoPush(claraSocket, isSocialRefresh(), 'presence push to a stranger');
    await Promise.all([borisSocket.close(), claraSocket.close()]);
  });
});

describe('presence bursts', { skip, timeout: 90_000 }, () => {
  let server;
  before(async () => { server = await startTestServer(); });
  after(() => server?.stop());

  it('50 changes give each friend socket a few pushes, the last one after the final state', async () => {
    const hub = await registerUser(server, { nickname: 'Хаб' });
    const friends = await Promise.all([0, 1, 2].map(() => registerUser(server)));
    for (const friend of friends) await makeFriends(server, hub, friend);
    const sockets = await Promise.all(friends.map((f) => openSocket(server, f.token)));
    const stranger = await openSocket(server, (await registerUser(server)).token);
    await Promise.all(sockets.map((s) => s.sync()));
    sockets.forEach((s) => s.collect());
    const starts = sockets.map((s) => s.all.length);
    const presence = isSocialRefresh('presence');

    // Every save changes the activity text: each is a presence change for the friends.
    for (let n = 1; n <= 50; n += 1) {
      assertOk(await api(server, 'PATCH', '/api/auth/profile', {
        token: hub.token, body: { activityType: 'custom', activityText: `шаг ${n}` },
      }));
    }
    // A ping after the burst: its pong sits in each stream among the pushes, so a push behind it was sent
    // after the final state was saved. The pacing owes one there (held, or trailing the burst).
    const marks = sockets.map((socket, i) => {
      const ts = 1_800_000_000_000 + i;
      socket.send({ type: 'ping', ts });
      return ts;
    });
    for (const [i, socket] of sockets.entries()) {
      const isMark = (m) => m.type === 'pong' && m.ts === marks[i];
      await socket.next(isMark);
      const mark = socket.all.findIndex(isMark);
      const behind = await socket.next((m) => presence(m) && socket.all.indexOf(m) > mark, 5000);
      const pushes = socket.all.slice(starts[i], socket.all.indexOf(behind) + 1).filter(presence);
      assert.ok(pushes.length <= 6, `friend ${i} got ${pushes.length} pushes for one burst`);
      const seen = (await social(server, friends[i])).friends.friends.find((f) => f.id === hub.user.id);
      assert.equal(seen.activityText, 'шаг 50');
    }
    await assertNoPush(stranger, isSocialRefresh(), 'presence push to a stranger');
    await Promise.all([...sockets, stranger].map((s) => s.close()));
  });

  it('a change right after a paced push is still pushed once its window ends', async () => {
    const [anna, boris] = await Promise.all([registerUser(server), registerUser(server)]);
    await makeFriends(server, anna, boris);
    const watching = await openSocket(server, boris.token);
    await watching.sync();
    watching.collect();
    const save = (text) => api(server, 'PATCH', '/api/auth/profile', {
      token: anna.token, body: { activityType: 'custom', activityText: text },
    });
    assertOk(await save('первое'));
    await watching.next(isSocialRefresh('presence'));
    // Inside the window: held, then sent when the window closes, never dropped.
    assertOk(await save('второе'));
    await watching.next(isSocialRefresh('presence'), 2000);
    const seen = (await social(server, boris)).friends.friends.find((f) => f.id === anna.user.id);
    assert.equal(seen.activityText, 'второе');
    await watching.close();
  });
});

describe('profiles', { skip, timeout: 90_000 }, () => {
  let server;
  let anna; let boris; let clara; let dima;
  before(async () => {
    server = await startTestServer();
    [anna, boris, clara, dima] = await Promise.all([
      registerUser(server, { nickname: 'Анна' }), registerUser(server, { nickname: 'Борис' }),
      registerUser(server, { nickname: 'Клара' }), registerUser(server, { nickname: 'Дима' }),
    ]);
    await makeFriends(server, anna, boris);
    assertOk(await requestByCode(server, anna, dima.user.friendCode));
  });
  after(() => server?.stop());

  const profile = (viewer, target) => api(server, 'GET', `/api/users/${target.user.id}/profile`, { token: viewer.token });

  it('shows related users a profile without the login, with the friendship as seen by the viewer', async () => {
    const seen = assertOk(await profile(anna, boris)).profile;
    assert.deepEqual(Object.keys(seen).sort(), ['about', 'activityText', 'activityType', 'avatar', 'botKind',
      'friendCode', 'friendship', 'id', 'isBot', 'nickname', 'online'].sort());
    assert.equal(seen.id, boris.user.id);
    assert.equal(seen.nickname, 'Борис');
    assert.equal(seen.friendCode, boris.user.friendCode);
    assert.equal(seen.friendship, 'friends');
    assert.equal(seen.isBot, false);
    assert.ok(!JSON.stringify(seen).includes(boris.login), 'the login leaks into the profile');

    assert.equal(assertOk(await profile(anna, dima)).profile.friendship, 'outgoing');
    assert.equal(assertOk(await profile(dima, anna)).profile.friendship, 'incoming');
    assert.equal(assertOk(await profile(anna, anna)).profile.id, anna.user.id);
  });

  it('hides profiles of unrelated and unknown users behind the same 404', async () => {
    const stranger = await profile(clara, anna);
    assertRefused(stranger, 404);
    const missing = await api(server, 'GET', '/api/users/987654321/profile', { token: clara.token });
    assertRefused(missing, 404, stranger.body.detail);
  });

  it('sends a friend request by user id only to related users', async () => {
    assertRefused(await api(server, 'POST', `/api/users/${anna.user.id}/friend-request`, { token: clara.token }), 404);
    // Dima has Anna's request pending, so answering by id makes them friends.
    const res = assertOk(await api(server, 'POST', `/api/users/${anna.user.id}/friend-request`, { token: dima.token }));
    assert.equal(res.accepted, true);
    assert.equal(assertOk(await profile(anna, dima)).profile.friendship, 'friends');
  });
});

describe('what each relation sees of a profile', { skip, timeout: 90_000 }, () => {
  const avatar = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
  let server;
  let target; let viewers; let online; let storedAvatar;
  before(async () => {
    server = await startTestServer();
    let friend; let coMember; let formerFriend; let stranger;
    [target, friend, coMember, formerFriend, stranger] = await Promise.all([
      registerUser(server, { nickname: 'Вера' }), registerUser(server), registerUser(server),
      registerUser(server), registerUser(server),
    ]);
    viewers = { friend, coMember, formerFriend, stranger };
    storedAvatar = assertOk(await api(server, 'PATCH', '/api/auth/profile', {
      token: target.token, body: { avatar, activityType: 'playing', activityText: 'шахматы', about: 'о себе' },
    })).user.avatar;
    await assertServesPicture(server, storedAvatar, avatar);
    await makeFriends(server, target, friend);
    const guild = await createGuild(server, coMember);
    await joinGuild(server, coMember, guild.id, target);
    await makeFriends(server, formerFriend, target);
    assertOk(await sendDm(server, formerFriend, target, { text: 'привет' }));
    assertOk(await api(server, 'DELETE', `/api/friends/${target.user.id}`, { token: formerFriend.token }));
    online = await openSocket(server, target.token);
  });
  after(async () => { await online?.close(); server?.stop(); });

  const view = (viewer) => api(server, 'GET', `/api/users/${target.user.id}/profile`, { token: viewer.token });
  const cases = [
    { viewer: 'friend', who: 'a friend', friendship: 'friends', avatar: true, activityText: 'шахматы', online: true },
    { viewer: 'coMember', who: 'a guild co-member who is not a friend', friendship: 'none', avatar: true, activityText: 'шахматы', online: true },
    // Presence stays with friends and co-members; the avatar is on every message of the conversation anyway.
    { viewer: 'formerFriend', who: 'a former friend with a direct conversation', friendship: 'none', avatar: true, activityText: '', online: false },
    { viewer: 'stranger', who: 'a stranger', refused: true },
  ];
  for (const expected of cases) {
    it(`${expected.who} ${expected.refused ? 'gets the 404 of an unknown user' : 'sees the profile'}`, async () => {
      const res = await view(viewers[expected.viewer]);
      if (expected.refused) {
        assertRefused(res, 404, 'Профиль недоступен');
        return;
      }
      const seen = assertOk(res).profile;
      assert.equal(seen.nickname, 'Вера');
      assert.equal(seen.about, 'о себе');
      assert.equal(seen.friendship, expected.friendship);
      assert.equal(seen.avatar, expected.avatar ? storedAvatar : '');
      assert.equal(seen.activityType, expected.activityText ? 'playing' : '');
      assert.equal(seen.activityText, expected.activityText);
      assert.equal(seen.online, expected.online);
    });
  }

  it('shows a co-member the same face in the profile as in the member list', async () => {
    const seen = assertOk(await view(viewers.coMember)).profile;
    const guild = (await social(server, viewers.coMember)).guilds.guilds[0];
    const member = guild.members.find((m) => m.id === target.user.id);
    const face = ({ avatar: a, online: o, activityType, activityText }) => ({ avatar: a, online: o, activityType, activityText });
    assert.deepEqual(face(seen), face(member));
  });

  it('lets a former friend ask for friendship again from the profile, and nobody unrelated', async () => {
    assertRefused(await api(server, 'POST', `/api/users/${target.user.id}/friend-request`, { token: viewers.stranger.token }), 404);
    const res = assertOk(await api(server, 'POST', `/api/users/${target.user.id}/friend-request`, { token: viewers.formerFriend.token }));
    assert.equal(res.accepted, false);
  });
});

describe('own profile changes', { skip, timeout: 90_000 }, () => {
  let server;
  let anna; let boris; let clara;
  before(async () => {
    server = await startTestServer();
    [anna, boris, clara] = await Promise.all([
      registerUser(server, { nickname: 'Анна' }), registerUser(server, { nickname: 'Борис' }),
      registerUser(server, { nickname: 'Клара' }),
    ]);
    await makeFriends(server, anna, boris);
  });
  after(() => server?.stop());

  const save = (user, fields) => api(server, 'PATCH', '/api/auth/profile', {
    token: user.token,
    body: { nickname: 'Анна', avatar: '', about: '', activityType: '', activityText: '', ...fields },
  });

  it('saves the profile, tells every own socket and the friends, and no stranger', async () => {
    const secondSession = assertOk(await api(server, 'POST', '/api/auth/login', {
      body: { login: anna.login, password: anna.password },
    }));
    const own = [await openSocket(server, anna.token), await openSocket(server, secondSession.token)];
    const borisSocket = await openSocket(server, boris.token);
    const claraSocket = await openSocket(server, clara.token);
    await borisSocket.sync();
    borisSocket.collect();

    const saved = assertOk(await save(anna, {
      nickname: '  Анна К.  ', about: '  Люблю шахматы  ', activityType: 'playing', activityText: '  шахматы  ',
    })).user;
    assert.equal(saved.nickname, 'Анна К.');
    assert.equal(saved.about, 'Люблю шахматы');
    assert.equal(saved.activityType, 'playing');
    assert.equal(saved.activityText, 'шахматы');
    assert.equal(saved.login, anna.login);

    for (const socket of own) {
      const push = await socket.next('profile-saved');
      assert.equal(push.account?.nickname ?? push.profile?.name, 'Анна К.');
    }
    await borisSocket.next(isSocialRefresh('presence'));
    await assertNoPush(claraSocket, isSocialRefresh(), 'profile push to a stranger');
    await assertNoPush(claraSocket, (m) => m.type === 'profile-saved', 'profile-saved to another user');

    const friend = (await social(server, boris)).friends.friends.find((f) => f.id === anna.user.id);
    assert.equal(friend.nickname, 'Анна К.');
    assert.equal(friend.activityType, 'playing');
    assert.equal(friend.activityText, 'шахматы');
    await Promise.all([...own, borisSocket, claraSocket].map((s) => s.close()));
  });

  it('accepts an image avatar, its echo unchanged, and its removal', async () => {
    const png = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
    const withAvatar = assertOk(await save(anna, { avatar: png })).user;
    assert.ok(withAvatar.avatar, 'avatar not stored');
    const echoed = assertOk(await save(anna, { avatar: withAvatar.avatar, about: 'ещё' })).user;
    assert.equal(echoed.avatar, withAvatar.avatar);
    const removed = assertOk(await save(anna, { avatar: '' })).user;
    assert.equal(removed.avatar, '');
  });

  const refusals = [
    { name: 'a nickname of one character', fields: { nickname: ' Я ' }, detail: 'Никнейм должен содержать минимум 2 символа' },
    { name: 'a nickname of 33 characters', fields: { nickname: 'Н'.repeat(33) } },
    { name: 'the login as nickname', fields: (u) => ({ nickname: u.login.toUpperCase() }), detail: 'Логин и никнейм должны отличаться' },
    { name: 'an about of 241 characters', fields: { about: 'о'.repeat(241) } },
    { name: 'an activity text of 81 characters', fields: { activityType: 'custom', activityText: 'т'.repeat(81) } },
    { name: 'an unknown activity type', fields: { activityType: 'sleeping', activityText: 'сплю' }, detail: 'Неизвестный тип активности' },
    { name: 'an avatar address on another host', fields: { avatar: 'https://example.org/a.png' } },
    { name: 'an SVG avatar', fields: { avatar: 'data:image/svg+xml;base64,PHN2Zz48L3N2Zz4=' } },
    { name: 'an avatar that is not base64', fields: { avatar: 'data:image/png;base64,<script>' } },
  ];
  for (const refusal of refusals) {
    it(`refuses ${refusal.name} and keeps the profile`, async () => {
      const before_ = assertOk(await api(server, 'GET', '/api/auth/me', { token: clara.token })).user;
      const fields = typeof refusal.fields === 'function' ? refusal.fields(clara) : refusal.fields;
      const res = await api(server, 'PATCH', '/api/auth/profile', {
        token: clara.token,
        body: { nickname: 'Клара', avatar: '', about: '', activityType: '', activityText: '', ...fields },
      });
      assertRefused(res, 400, refusal.detail);
      assert.deepEqual(assertOk(await api(server, 'GET', '/api/auth/me', { token: clara.token })).user, before_);
    });
  }
});

describe('friend request rate limit', { skip, timeout: 90_000 }, () => {
  let server;
  before(async () => { server = await startServer({ extraArgs: ['--rate-limit-scale', '0.2'], fastPasswords: true }); });
  after(() => server?.stop());

  it('limits a user walking friend codes with 429 and keeps serving', async () => {
    const walker = await registerUser(server);
    let limited = null;
    for (let n = 0; n < 60 && !limited; n += 1) {
      const res = await requestByCode(server, walker, String(500000 + n * 13));
      if (res.status === 429) limited = res;
    }
    assert.ok(limited, 'no 429 after 60 friend requests');
    assertRefused(limited, 429);
    assertOk(await api(server, 'GET', '/api/social', { token: walker.token }));
  });
});
