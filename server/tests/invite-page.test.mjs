// The public page behind an invite link: it shows the guild, lets a new user register or an existing user
// sign in, and joins them to the guild, without the server key and only from its own forms.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  startTestServer, api, registerUser, signIn, uniqueLogin, assertOk, binaryMissingReason,
} from './lib/fixtures.mjs';
import { social, createGuild, createLink } from './lib/community.mjs';

const skip = binaryMissingReason();
const INVALID = 'Ссылка-приглашение недействительна';
const JOINED = 'Ты вступил на сервер';

async function openPage(server, code) {
  const res = await fetch(`${server.url}/invite/${code}`);
  return { status: res.status, headers: res.headers, html: await res.text() };
}

const formTokenOf = (html) => /name="csrf" value="([^"]+)"/.exec(html)?.[1];

// Posts one of the page's forms the way a browser does: form encoding, no server key.
async function postForm(server, code, form, fields, { origin } = {}) {
  const headers = { 'Content-Type': 'application/x-www-form-urlencoded' };
  if (origin) headers.Origin = origin;
  const res = await fetch(`${server.url}/invite/${code}/${form}`, {
    method: 'POST', headers, body: new URLSearchParams(fields).toString(),
  });
  return { status: res.status, headers: res.headers, html: await res.text() };
}

async function freshToken(server, code) {
  const token = formTokenOf((await openPage(server, code)).html);
  assert.ok(token, 'the page carries no form token');
  return token;
}

const isMember = async (server, user, guildId) => (await social(server, user)).guilds.guilds.some((g) => g.id === guildId);
const usesOf = async (server, owner, guildId, code) => (assertOk(await api(server, 'GET',
  `/api/guilds/${guildId}/invite-links`, { token: owner.token })).links.find((l) => l.code === code)).uses;

describe('invite page', { skip, timeout: 120_000 }, () => {
  let server;
  let owner;
  before(async () => {
    server = await startTestServer();
    owner = await registerUser(server, { nickname: 'Хозяйка' });
  });
  after(async () => { await server?.stop(); });

  it('shows the guild name as escaped text in a self-contained page, with no server key in it', async () => {
    const guild = await createGuild(server, owner, '<script>alert(1)</script>');
    const link = await createLink(server, owner, guild.id);
    const page = await openPage(server, link.code);
    assert.equal(page.status, 200);
    assert.equal(page.headers.get('content-type'), 'text/html; charset=utf-8');
    assert.match(page.headers.get('content-security-policy'), /default-src 'none'/);
    assert.match(page.headers.get('content-security-policy'), /form-action 'self'/);
    assert.ok(page.html.includes('&lt;script&gt;alert(1)&lt;/script&gt;'), page.html);
    assert.doesNotMatch(page.html, /<script/i);
    assert.doesNotMatch(page.html, /(src|href)=/i, 'the page loads nothing from outside');
    assert.ok(!page.html.includes(server.key), 'the page must never embed the server key');
    assert.match(page.html, new RegExp(`action="/invite/${link.code}/register"`));
    assert.match(page.html, new RegExp(`action="/invite/${link.code}/signin"`));
  });

  it('registers a new user through the page, who is then a member and signs in from the app', async () => {
    const guild = await createGuild(server, owner, 'Клуб');
    const link = await createLink(server, owner, guild.id);
    const login = uniqueLogin('page');
    const page = await postForm(server, link.code, 'register', {
      csrf: await freshToken(server, link.code), login, nickname: 'Новенький', password: 'correct horse 1',
    });
    assert.equal(page.status, 200, page.html);
    assert.equal(page.headers.get('content-type'), 'text/html; charset=utf-8');
    assert.ok(page.html.includes(`${JOINED} «Клуб»`), page.html);
    assert.doesNotMatch(page.html, /[A-Za-z0-9_-]{43}/, 'no session token is handed to the page');

    const session = assertOk(await signIn(server, login, 'correct horse 1'));
    assert.equal(session.user.nickname, 'Новенький');
    assert.ok(await isMember(server, { token: session.token }, guild.id));
    assert.equal(await usesOf(server, owner, guild.id, link.code), 1);

    // The same registration rules as the app: a taken login is refused on the page, nothing else happens.
    const again = await postForm(server, link.code, 'register', {
      csrf: await freshToken(server, link.code), login, nickname: 'Другой', password: 'correct horse 1',
    });
    assert.equal(again.status, 409);
    assert.ok(again.html.includes('Этот логин уже занят'), again.html);
    assert.ok(again.html.includes(`value="${login}"`), 'the typed login is kept');
    assert.equal(await usesOf(server, owner, guild.id, link.code), 1);
  });

  it('lets an existing user sign in and join; a wrong password gives the sign-in error and no join', async () => {
    const guild = await createGuild(server, owner, 'Читальня');
    const link = await createLink(server, owner, guild.id);
    const user = await registerUser(server);

    const wrong = await postForm(server, link.code, 'signin', {
      csrf: await freshToken(server, link.code), login: user.login, password: 'not the password',
    });
    assert.equal(wrong.status, 401);
    assert.ok(wrong.html.includes('Неверный логин или пароль'), wrong.html);
    assert.ok(!(await isMember(server, user, guild.id)));
    assert.equal(await usesOf(server, owner, guild.id, link.code), 0);

    const right = await postForm(server, link.code, 'signin', {
      csrf: await freshToken(server, link.code), login: user.login, password: user.password,
    }, { origin: server.url });
    assert.equal(right.status, 200, right.html);
    assert.ok(right.html.includes(`${JOINED} «Читальня»`), right.html);
    assert.ok(await isMember(server, user, guild.id));
    assert.equal(await usesOf(server, owner, guild.id, link.code), 1);
  });

  it('answers a revoked, used-up or unknown link with 404 and the text, and joins nobody through it', async () => {
    const guild = await createGuild(server, owner, 'Закрытый');
    const revoked = await createLink(server, owner, guild.id);
    const token = await freshToken(server, revoked.code);
    assertOk(await api(server, 'DELETE', `/api/guilds/${guild.id}/invite-links/${revoked.code}`, { token: owner.token }));
    const usedUp = await createLink(server, owner, guild.id, { expiresHours: 0, maxUses: 1 });
    const first = await registerUser(server);
    assertOk(await api(server, 'POST', `/api/invite-links/${usedUp.code}/join`, { token: first.token }));

    for (const code of [revoked.code, usedUp.code, 'AAAAAAAAAAAAAAAA', 'bad%3Ccode']) {
      const page = await openPage(server, code);
      assert.equal(page.status, 404, code);
      assert.equal(page.headers.get('content-type'), 'text/html; charset=utf-8');
      assert.ok(page.html.includes(INVALID), page.html);
    }
    const user = await registerUser(server);
    const login = uniqueLogin('late');
    for (const [form, fields] of [
      ['signin', { login: user.login, password: user.password }],
      ['register', { login, nickname: 'Опоздавший', password: 'correct horse 1' }],
    ]) {
      const page = await postForm(server, revoked.code, form, { csrf: token, ...fields });
      assert.equal(page.status, 404, form);
      assert.ok(page.html.includes(INVALID), page.html);
    }
    assert.ok(!(await isMember(server, user, guild.id)));
    assert.equal((await signIn(server, login, 'correct horse 1')).status, 401, 'no account made for a dead link');
  });

  it('refuses a post without a valid form token or from another origin, changing nothing', async () => {
    const guild = await createGuild(server, owner, 'Крепость');
    const link = await createLink(server, owner, guild.id);
    // Another owner's link: one person owns only so many guilds.
    const neighbour = await registerUser(server);
    const other = await createLink(server, neighbour, (await createGuild(server, neighbour, 'Соседи')).id);
    const user = await registerUser(server);
    const good = await freshToken(server, link.code);
    const [issuedAt, mac] = good.split('.');
    const forged = [
      ['no token', undefined, {}],
      ['tampered signature', `${issuedAt}.${mac.slice(0, -1)}${mac.endsWith('0') ? '1' : '0'}`, {}],
      ['moved issue time', `${Number(issuedAt) + 1}.${mac}`, {}],
      ['token of another link', await freshToken(server, other.code), {}],
      ['foreign origin', good, { origin: 'https://evil.example' }],
    ];
    for (const [label, csrf, options] of forged) {
      const login = uniqueLogin('forged');
      const fields = csrf === undefined ? {} : { csrf };
      const registered = await postForm(server, link.code, 'register', {
        ...fields, login, nickname: 'Подделка', password: 'correct horse 1',
      }, options);
      assert.equal(registered.status, 403, label);
      assert.match(registered.html, /Страница устарела/, label);
      assert.equal((await signIn(server, login, 'correct horse 1')).status, 401, `${label}: no account made`);

      const signedIn = await postForm(server, link.code, 'signin', {
        ...fields, login: user.login, password: user.password,
      }, options);
      assert.equal(signedIn.status, 403, label);
    }
    assert.ok(!(await isMember(server, user, guild.id)));
    assert.equal(await usesOf(server, owner, guild.id, link.code), 0);
  });
});
