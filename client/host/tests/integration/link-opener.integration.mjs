// open_external_url through the real opener path: the opener program gets
// exactly one argument, the trimmed address, and no shell ever sees it.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { access, chmod, readFile, readdir, writeFile, rm } from 'node:fs/promises';
import path from 'node:path';
import { PrivateSession } from './lib/private-session.mjs';

let session;
let opener;

before(async () => {
  session = await PrivateSession.create();
  opener = path.join(session.root, 'fake-opener');
  const record = path.join(session.root, 'opener-argv');
  // Each start records its argument vector NUL-separated in a file of its own, moved into place whole.
  await writeFile(opener, `#!/bin/sh\nprintf '%s\\0' "$@" > "${record}.$$.part" && mv "${record}.$$.part" "${record}.$$"\n`);
  await chmod(opener, 0o755);
});

after(() => session?.stop());

// The argument vectors of every start of the opener so far, once there is one; forgets them.
async function openedRuns() {
  for (let i = 0; i < 200; i += 1) {
    const files = (await readdir(session.root)).filter((name) => /^opener-argv\.\d+$/.test(name));
    if (files.length) {
      return Promise.all(files.map(async (name) => {
        const file = path.join(session.root, name);
        const text = await readFile(file, 'utf8');
        await rm(file);
        return text.split('\0').slice(0, -1);
      }));
    }
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  throw new Error('the opener was never started');
}

const exists = (file) => access(file).then(() => true, () => false);

test('accepted addresses reach the opener as one trimmed argument', async (t) => {
  const cases = [
    ['  https://example.org/a b?q=1&r=$(touch /tmp/murmelo-pwned);x  ', 'https://example.org/a b?q=1&r=$(touch /tmp/murmelo-pwned);x'],
    ['\u00a0\u3000http://\u2003\n', 'http://'],
    ["http://example.org/'quote\"double `tick`", "http://example.org/'quote\"double `tick`"],
  ];
  for (const [raw, expected] of cases) {
    await t.test(JSON.stringify(raw), async () => {
      const lines = await session.runDriver(['--opener', opener, 'open_external_url', JSON.stringify({ url: raw })]);
      assert.deepEqual(lines, ['ok {"value":null}']);
      assert.deepEqual(await openedRuns(), [[expected]]);
    });
  }
  assert.equal(await exists('/tmp/murmelo-pwned'), false);
});

test('refused addresses never start the opener', async () => {
  for (const url of ['HTTPS://example.org', 'ftp://example.org', 'mailto:a@example.org', '', '   ']) {
    const lines = await session.runDriver(['--opener', opener, 'open_external_url', JSON.stringify({ url })]);
    assert.deepEqual(lines, ['error Разрешены только http/https ссылки'], url);
  }
  // An accepted address last: a refused one that had started the opener, earlier, would be recorded by
  // the time this one is.
  const control = 'https://example.org/control';
  assert.deepEqual(await session.runDriver(['--opener', opener, 'open_external_url', JSON.stringify({ url: control })]), ['ok {"value":null}']);
  assert.deepEqual(await openedRuns(), [[control]]);
});

test('an opener that cannot start gives the error text with its code', async () => {
  const lines = await session.runDriver([
    '--opener', path.join(session.root, 'no-such-opener'),
    'open_external_url', JSON.stringify({ url: 'https://example.org' }),
  ]);
  assert.deepEqual(lines, ['error Windows не смог открыть ссылку (ShellExecuteW: 2)']);
});

test('the sound settings command reports a missing settings program', async () => {
  // PATH without any settings program: the command fails with its code.
  const lines = await session.runDriver(['open_windows_communications', '{}'], { PATH: session.root });
  assert.deepEqual(lines, ['error Windows не смог открыть вкладку «Связь» (ShellExecuteW: 2)']);
});
