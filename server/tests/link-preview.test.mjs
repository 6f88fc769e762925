// Video titles for link previews: looked up at the one configured endpoint (here a loopback stub that
// counts what it is asked), never anywhere a client names, within the time, size and redirect limits.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import {
  startServer, startTestServer, api, registerUser, assertRefused, assertOk, binaryMissingReason,
} from './lib/fixtures.mjs';

const skip = binaryMissingReason();
const BAD_ID = 'Некорректный идентификатор видео';

/** A loopback HTTP server that records each request and answers it with `respond(req, res, stub)`. */
async function startStub(respond) {
  const stub = { requests: [], held: [], connections: 0 };
  stub.server = http.createServer((req, res) => {
    stub.requests.push({ url: req.url, host: req.headers.host });
    respond(req, res, stub);
  });
  stub.server.on('connection', () => { stub.connections += 1; });
  await new Promise((resolve) => stub.server.listen(0, '127.0.0.1', resolve));
  stub.origin = `http://127.0.0.1:${stub.server.address().port}`;
  stub.count = (id) => stub.requests.filter((r) => r.url.includes(id)).length;
  stub.close = () => {
    for (const res of stub.held) res.destroy();
    stub.server.closeAllConnections();
    return new Promise((resolve) => stub.server.close(resolve));
  };
  return stub;
}

const json = (res, status, value) => {
  res.writeHead(status, { 'Content-Type': 'application/json' });
  res.end(typeof value === 'string' ? value : JSON.stringify(value));
};

const preview = (server, user, query) => api(server, 'GET', `/api/link-preview/youtube?${query}`, { token: user.token });
const titleOf = async (server, user, id) => assertOk(await preview(server, user, `video_id=${encodeURIComponent(id)}`)).title;

describe('video titles', { skip, timeout: 120_000 }, () => {
  let server; let user; let stub; let elsewhere;
  before(async () => {
    elsewhere = await startStub((req, res) => json(res, 200, { title: 'чужой хост' }));
    stub = await startStub((req, res, self) => {
      const id = new URL(req.url, 'http://stub').pathname.split('/').pop();
      if (req.url.startsWith('/moved/')) return json(res, 200, { title: `Перенесено ${id}` });
      if (id.startsWith('slow')) return self.held.push(res); // never answered
      if (id.startsWith('elsewhere')) {
        res.writeHead(302, { Location: `${elsewhere.origin}/t/${id}` });
        return res.end();
      }
      if (id.startsWith('samehost')) {
        res.writeHead(301, { Location: `/moved/${id}` });
        return res.end();
      }
      if (id.startsWith('bigreply')) return json(res, 200, { title: 'огромный', padding: 'x'.repeat(100_000) });
      if (id.startsWith('notjson')) return json(res, 200, '<html><title>страница</title></html>');
      if (id.startsWith('missing')) return json(res, 404, { error: 'нет' });
      return json(res, 200, { title: `Видео ${id}`, author_name: 'кто-то' });
    });
    server = await startTestServer({ extraArgs: ['--link-preview-endpoint', `${stub.origin}/t/{id}?format=json`, '--test-clock'] });
    user = await registerUser(server);
  });
  after(async () => {
    await server?.stop();
    await stub?.close();
    await elsewhere?.close();
  });

  it('answers the title found at the configured endpoint, asking it once per id however many ask', async () => {
    assert.equal(await titleOf(server, user, 'dQw4w9WgXcQ'), 'Видео dQw4w9WgXcQ');
    assert.deepEqual(stub.requests.at(-1), { url: '/t/dQw4w9WgXcQ?format=json', host: stub.origin.slice('http://'.length) });
    const other = await registerUser(server);
    assert.equal(await titleOf(server, other, 'dQw4w9WgXcQ'), 'Видео dQw4w9WgXcQ');
    const together = await Promise.all(Array.from({ length: 6 }, () => titleOf(server, user, 'AAAAAAAAAA_')));
    assert.deepEqual(new Set(together), new Set(['Видео AAAAAAAAAA_']));
    assert.equal(stub.count('dQw4w9WgXcQ'), 1);
    assert.equal(stub.count('AAAAAAAAAA_'), 1);
  });

  it('refuses anything but an eleven-character id with 400 and never fetches for it', async () => {
    const before = stub.requests.length;
    for (const query of [
      '', 'video_id=', 'video_id=short', `video_id=${'a'.repeat(12)}`, 'video_id=..%2F..%2Fetc%2Fp', 'video_id=%2e%2e%2fetc%2fpas',
      `video_id=${encodeURIComponent('http://a.b')}`, `video_id=${encodeURIComponent('dQw4w9WgXc?')}`, 'video_id=dQw4w9WgX%23Q',
      `video_id=${encodeURIComponent('dQw4w9WgXc@')}`, 'video_id=dQw4w9WgXc%0A', 'video_id=%ZZ', `video_id=${encodeURIComponent('видеоролик1')}`,
      'url=https%3A%2F%2Fevil.example%2F',
    ]) {
      assertRefused(await preview(server, user, query), 400, BAD_ID);
    }
    assert.equal(stub.requests.length, before, 'a refused id reached the endpoint');
  });

  it('gives no title when the endpoint is too slow, and asks again only after the failure is forgotten', async () => {
    assert.equal(await titleOf(server, user, 'slow_______'), null);
    assert.equal(stub.count('slow_______'), 1);
    assert.equal(await titleOf(server, user, 'slow_______'), null);
    assert.equal(stub.count('slow_______'), 1, 'a failure was not remembered');
    await server.advanceClock(11 * 60 * 1000);
    assert.equal(await titleOf(server, user, 'slow_______'), null);
    assert.equal(stub.count('slow_______'), 2);
  });

  it('keeps answering other requests while lookups hang', async () => {
    // More hanging lookups than the server has request workers.
    const hanging = Array.from({ length: 8 }, (_, i) => titleOf(server, user, `slowpoke${String(i).padStart(3, '0')}`).then(() => 'lookup'));
    const social = api(server, 'GET', '/api/social', { token: user.token }).then((res) => { assertOk(res); return 'social'; });
    assert.equal(await Promise.race([social, ...hanging]), 'social');
    assert.deepEqual(new Set(await Promise.all(hanging)), new Set(['lookup']));
  });

  it('refuses a redirect to another host and follows one within the endpoint', async () => {
    assert.equal(await titleOf(server, user, 'elsewhere01'), null);
    assert.equal(elsewhere.connections, 0, 'the redirect to another host was followed');
    assert.equal(await titleOf(server, user, 'samehost001'), 'Перенесено samehost001');
  });

  it('gives no title for a reply over the size cap, one that is not JSON or an error status', async () => {
    for (const id of ['bigreply001', 'notjson0001', 'missing0001']) {
      assert.equal(await titleOf(server, user, id), null, id);
      assert.equal(stub.count(id), 1, id);
    }
  });
});

describe('video titles without an endpoint', { skip, timeout: 60_000 }, () => {
  let server; let user;
  before(async () => {
    server = await startTestServer();
    user = await registerUser(server);
  });
  after(() => server?.stop());

  it('answers no title, so the page shows its fallback, and still checks the id and the session', async () => {
    assert.deepEqual(assertOk(await preview(server, user, 'video_id=dQw4w9WgXcQ')), { title: null });
    assertRefused(await preview(server, user, 'video_id=nope'), 400, BAD_ID);
    assert.equal((await api(server, 'GET', '/api/link-preview/youtube?video_id=dQw4w9WgXcQ')).status, 401);
  });

  it('refuses an endpoint that is plain http off loopback or has no place for the id', async () => {
    for (const endpoint of ['http://video.example/{id}', 'https://video.example/oembed', 'https://user@video.example/{id}']) {
      await assert.rejects(startServer({ extraArgs: ['--link-preview-endpoint', endpoint] }), undefined, endpoint);
    }
  });
});

describe('video titles over https to an internal address', { skip, timeout: 60_000 }, () => {
  let server; let stub;
  before(async () => {
    stub = await startStub((req, res) => json(res, 200, { title: 'внутренний' }));
    const port = stub.server.address().port;
    server = await startTestServer({ extraArgs: ['--link-preview-endpoint', `https://localhost:${port}/{id}`] });
  });
  after(async () => {
    await server?.stop();
    await stub?.close();
  });

  it('never connects: an https endpoint must resolve to public addresses', async () => {
    const user = await registerUser(server);
    assert.equal(await titleOf(server, user, 'dQw4w9WgXcQ'), null);
    assert.equal(stub.connections, 0, 'the server connected to a loopback address');
  });
});

describe('video title rate limit', { skip, timeout: 60_000 }, () => {
  let server; let stub;
  before(async () => {
    stub = await startStub((req, res) => json(res, 200, { title: 'т' }));
    server = await startServer({ fastPasswords: true, extraArgs: ['--link-preview-endpoint', `${stub.origin}/{id}`] });
  });
  after(async () => {
    await server?.stop();
    await stub?.close();
  });

  it('lets one user ask 120 times a minute, then answers 429 with Retry-After', async () => {
    const user = await registerUser(server);
    for (let i = 0; i < 120; i += 1) assertOk(await preview(server, user, 'video_id=dQw4w9WgXcQ'));
    const refused = await preview(server, user, 'video_id=dQw4w9WgXcQ');
    assertRefused(refused, 429);
    assert.ok(Number(refused.headers.get('retry-after')) > 0);
    assert.equal(stub.requests.length, 1);
  });
});
