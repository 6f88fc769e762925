// /metrics: off by default, served only on its own listener (--metrics-listen), a valid Prometheus text
// exposition whose counters follow the requests, sockets and pushes the server really handled.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  startTestServer, api, registerUser, openSocket, assertOk, binaryMissingReason, makeFriends,
} from './lib/fixtures.mjs';
import { parsePrometheusText, sampleValue } from '../../tests/support/prometheus.mjs';

const skip = binaryMissingReason();

async function scrape(server) {
  const res = await fetch(server.metricsUrl);
  assert.equal(res.status, 200);
  assert.match(res.headers.get('content-type'), /^text\/plain; version=0\.0\.4/);
  return parsePrometheusText(await res.text());
}

const requests = (route, status, method = 'GET') => ['murmelo_http_requests_total', { method, route, status }];
const histogramCount = (name, labels = {}) => [`${name}_count`, labels];

describe('the metrics listener', { skip, timeout: 90_000 }, () => {
  let server;
  before(async () => {
    server = await startTestServer({ extraArgs: ['--metrics-listen', '127.0.0.1:0'] });
  });
  after(() => server?.stop());

  it('parses as the text format, and its counters move with requests, sockets, pushes and the store', async () => {
    const alice = await registerUser(server);
    const bob = await registerUser(server);
    const before = await scrape(server);
    const read = (families, [name, labels]) => sampleValue(families, name, labels);
    const delta = (after, series) => read(after, series) - read(before, series);

    const aliceSocket = await openSocket(server, alice.token);
    const bobSocket = await openSocket(server, bob.token);
    assertOk(await api(server, 'GET', '/api/auth/me', { token: alice.token }));
    assertOk(await api(server, 'GET', '/api/auth/me', { token: alice.token }));
    assert.equal((await api(server, 'GET', '/api/auth/me', { token: 'no-such-session' })).status, 401);
    assert.equal((await api(server, 'GET', '/api/users/12345/nothing-here')).status, 404);
    await registerUser(server);  // hashes a password on its own pool
    await makeFriends(server, alice, bob);  // pushes to both sockets
    await bobSocket.next((m) => m.type === 'social-refresh');
    await aliceSocket.sync();
    const during = await scrape(server);

    assert.equal(delta(during, requests('/api/auth/me', '2xx')), 2);
    assert.equal(delta(during, requests('/api/auth/me', '4xx')), 1);
    assert.equal(delta(during, requests('unmatched', '4xx', '')), 1);
    assert.equal(delta(during, requests('/api/auth/register', '2xx', 'POST')), 1);
    assert.equal(delta(during, histogramCount('murmelo_http_request_duration_seconds',
      { method: 'GET', route: '/api/auth/me' })), 3);
    assert.ok(delta(during, histogramCount('murmelo_store_seconds')) > 0, 'no store time was counted');
    assert.ok(delta(during, histogramCount('murmelo_password_queue_wait_seconds')) >= 1, 'no hashing job was timed');
    // welcome, the social push and the pong at least, on each socket
    assert.ok(delta(during, ['murmelo_realtime_frames_sent_total', {}]) >= 4);
    assert.equal(read(during, ['murmelo_realtime_sockets', {}]), 2);
    assert.ok(read(during, ['murmelo_open_connections', {}]) >= 2);
    assert.equal(during.get('murmelo_http_requests_total').type, 'counter');
    assert.equal(during.get('murmelo_store_seconds').type, 'histogram');
    // Paths are counted by their route template: ids never become label values.
    const routes = during.get('murmelo_http_requests_total').samples.map((s) => s.labels.route);
    assert.ok(!routes.some((r) => /\d/.test(r)), JSON.stringify(routes));

    await Promise.all([aliceSocket.close(), bobSocket.close()]);
    let after;
    do {
      after = await scrape(server);
    } while (read(after, ['murmelo_realtime_sockets', {}]) !== 0);
  });

  it('serves nothing but GET /metrics, and the public port does not serve it', async () => {
    const base = server.metricsUrl.replace(/\/metrics$/, '');
    assert.equal((await fetch(`${base}/api/auth/me`)).status, 404);
    assert.equal((await fetch(server.metricsUrl, { method: 'POST' })).status, 405);
    const head = await fetch(server.metricsUrl, { method: 'HEAD' });
    assert.equal(head.status, 200);
    const publicPort = await api(server, 'GET', '/metrics');
    assert.equal(publicPort.status, 404);
    assert.doesNotMatch(publicPort.text, /murmelo_/);
  });
});

describe('metrics are off by default', { skip, timeout: 30_000 }, () => {
  it('a server started without --metrics-listen announces no metrics address', async () => {
    const server = await startTestServer();
    try {
      assert.equal(server.metricsUrl, null);
      assert.doesNotMatch(server.log.join(''), /metrics on/);
    } finally {
      await server.stop();
    }
  });
});

describe('the strict exposition reader used above', () => {
  const valid = [
    '# HELP a_total Things.',
    '# TYPE a_total counter',
    'a_total{route="/x\\"y\\\\z\\n"} 3',
    '# TYPE h histogram',
    'h_bucket{le="0.5"} 1',
    'h_bucket{le="+Inf"} 2',
    'h_sum 0.75',
    'h_count 2',
    '',
  ].join('\n');

  it('reads a valid exposition with escaped label values', () => {
    const families = parsePrometheusText(valid);
    assert.equal(sampleValue(families, 'a_total', { route: '/x"y\\z\n' }), 3);
    assert.equal(sampleValue(families, 'h_count'), 2);
  });

  it('refuses what a scraper could misread', () => {
    const broken = [
      ['no final newline', valid.slice(0, -1), /newline/],
      ['an unescaped quote', valid.replace('\\"y', '"y'), /expected ',' or '}'/],
      ['an unknown escape', valid.replace('\\n"', '\\t"'), /bad escape/],
      ['a value that is no number', valid.replace('} 3', '} three'), /not a number/],
      ['a negative counter', valid.replace('} 3', '} -3'), /counter a_total is -3/],
      ['buckets that shrink', valid.replace('le="0.5"} 1', 'le="0.5"} 5'), /not cumulative/],
      ['+Inf differing from the count', valid.replace('h_count 2', 'h_count 3'), /differs from _count/],
      ['a histogram without +Inf', valid.replace('h_bucket{le="+Inf"} 2\n', ''), /no \+Inf bucket/],
      ['the same series twice', valid.replace('h_sum 0.75', 'h_sum 0.75\nh_sum 0.75'), /twice/],
      ['a family split in two', `${valid}a_total{route="b"} 1\n`, /outside its family's group/],
      ['a TYPE after its samples', valid.replace('h_count 2\n', 'h_count 2\n# TYPE a_total counter\n'), /appears twice/],
    ];
    for (const [label, text, reason] of broken) assert.throws(() => parsePrometheusText(text), reason, label);
  });
});
