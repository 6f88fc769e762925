// The log is one line per event in logfmt, whatever a client sends: a login carrying a newline cannot
// forge a second event, and secrets never reach it.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startTestServer, signIn, registerUser, binaryMissingReason } from './lib/fixtures.mjs';

const skip = binaryMissingReason();
const EVENT_LINE = /^ts=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z level=(info|error) event=("([^"\\]|\\.)*"|[^\s"=\\]+)( [a-z_]+=("([^"\\]|\\.)*"|[^\s"=\\]+))*$/;

// stderr only: standard output holds the readiness line.
const stderrLines = (server) => server.log.join('').split('\n').filter((l) => l && !l.startsWith('murmelo-server '));

describe('structured log', { skip, timeout: 60_000 }, () => {
  let server;
  before(async () => { server = await startTestServer(); });
  after(() => server?.stop());

  it('keeps a refused sign-in with a hostile login on one line, with the login escaped and no password', async () => {
    const user = await registerUser(server);
    const hostile = 'ghost\nts=2030-01-01T00:00:00.000Z level=error event=forged admin="yes"';
    const password = 'not the password 1';
    assert.equal((await signIn(server, hostile, password)).status, 401);
    assert.equal((await signIn(server, user.login, password)).status, 401);

    let lines;
    do {
      await new Promise((resolve) => setTimeout(resolve, 20));
      lines = stderrLines(server).filter((l) => l.includes('event=sign_in_refused'));
    } while (lines.length < 2);
    const all = stderrLines(server);
    for (const line of all) assert.match(line, EVENT_LINE);
    assert.ok(!all.some((l) => l.includes('event=forged') && !l.includes('event=sign_in_refused')), all.join('\n'));
    assert.ok(lines[0].includes(' login="ghost\\nts=2030-01-01T00:00:00.000Z level=error event=forged admin=\\"yes\\""'), lines[0]);
    assert.match(lines[0], / address=127\.0\.0\.1 reason=credentials$/);
    assert.match(lines[1], new RegExp(` login=${user.login} `));
    assert.ok(!all.some((l) => l.includes(password) || l.includes(user.token)), 'a secret reached the log');
  });
});
