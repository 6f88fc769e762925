// show_message_notification against a stand-in notification service on a
// private session bus.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { PrivateSession, capturePath, waitForLine } from './lib/private-session.mjs';

let session;

before(async () => {
  session = await PrivateSession.create();
  await session.startBus();
});

after(() => session?.stop());

async function withService(args, body) {
  const service = session.spawnChild(capturePath, args);
  try {
    await waitForLine(service, (line) => line === 'ready', 'the notification service');
    await body(service);
  } finally {
    service.kill('SIGTERM');
    await service.exited;
  }
}

const notify = (title, body) => session.runDriver(['show_message_notification', JSON.stringify({ title, body })]);

function captured(service) {
  return service.stdoutText.split('\n').filter((line) => line.startsWith('{')).map((line) => JSON.parse(line));
}

test('the notification arrives trimmed and attributed to the application', async () => {
  await withService([], async (service) => {
    assert.deepEqual(await notify('  Анна \n', '\t Привет, как дела?  '), ['ok {"value":null}']);
    await waitForLine(service, (line) => line.startsWith('{'), 'the notification');
    assert.deepEqual(captured(service), [{
      appName: 'Murmelo',
      replacesId: 0,
      appIcon: 'local.murmelo',
      summary: 'Анна',
      body: 'Привет, как дела?',
      actions: [],
      hints: { 'desktop-entry': 'local.murmelo' },
      expireTimeout: -1,
    }]);
  });
});

test('message text stays text on a service that reads markup', async () => {
  const text = '<b>жирный</b> & <a href="https://example.org">ссылка</a>';
  await withService(['--markup'], async (service) => {
    assert.deepEqual(await notify('<i>Боб</i>', text), ['ok {"value":null}']);
    await waitForLine(service, (line) => line.startsWith('{'), 'the notification');
    const [shown] = captured(service);
    assert.equal(shown.summary, '<i>Боб</i>', 'the summary is plain text by definition');
    assert.equal(shown.body, '&lt;b&gt;жирный&lt;/b&gt; &amp; &lt;a href="https://example.org"&gt;ссылка&lt;/a&gt;');
  });
  await withService([], async (service) => {
    await notify('Боб', text);
    await waitForLine(service, (line) => line.startsWith('{'), 'the notification');
    assert.equal(captured(service)[0].body, text, 'a plain-text service shows the text as it is');
  });
});

test('an empty title is refused before the service is asked', async () => {
  await withService([], async (service) => {
    assert.deepEqual(await notify(' \u3000 ', 'текст'), ['error Пустой заголовок уведомления']);
    assert.deepEqual(await notify('Анна', ''), ['ok {"value":null}']);
    await waitForLine(service, (line) => line.startsWith('{'), 'the notification');
    assert.equal(captured(service).length, 1);
    assert.equal(captured(service)[0].body, '');
  });
});

test("the service's failure text becomes the command's error", async () => {
  await withService(['--fail', 'Уведомления отключены пользователем'], async () => {
    assert.deepEqual(await notify('Анна', 'текст'), ['error Уведомления отключены пользователем']);
  });
  // No service on the bus at all: a failure with the bus's own explanation.
  const [line] = await notify('Анна', 'текст');
  assert.match(line, /^error \S/);
  assert.match(line, /org\.freedesktop\.Notifications/);
});

test('the service is asked for its capabilities once, not for every notification', async () => {
  await withService(['--markup'], async (service) => {
    const both = await session.runDriver([
      'show_message_notification', JSON.stringify({ title: 'Анна', body: '<b>1</b>' }),
      'show_message_notification', JSON.stringify({ title: 'Анна', body: '<b>2</b>' }),
    ]);
    assert.deepEqual(both, ['ok {"value":null}', 'ok {"value":null}']);
    await waitForLine(service, () => captured(service).length === 2, 'both notifications');
    assert.deepEqual(captured(service).map((n) => n.body), ['&lt;b&gt;1&lt;/b&gt;', '&lt;b&gt;2&lt;/b&gt;']);
    assert.equal(service.stdoutText.split('\n').filter((line) => line === 'capabilities').length, 1);
  });
});
