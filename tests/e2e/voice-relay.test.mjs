// The TURN path for real: both clients may use relay candidates only, the server hands out coturn
// credentials from its shared secret, and audio still flows through coturn on loopback.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startStack, signInPage, serverMissing } from './page-session.mjs';
import { api, serverSupports } from '../support/server.mjs';
import { coturnMissing, startCoturn } from '../support/coturn.mjs';
import {
  buildVoiceGuild, peerConnectionSpy, waitForFlowingAudio, joinByClick, waitForJoined, waitForParticipants,
} from '../support/voice.mjs';

const skip = serverMissing || coturnMissing() || (serverSupports('--turn-url') ? false : 'the server hands out no TURN credentials yet');

describe('voice through a TURN relay only', { skip }, () => {
  let turn;
  let stack;
  let setup;
  const clients = [];
  before(async () => {
    turn = await startCoturn();
    stack = await startStack({ extraArgs: turn.serverArgs });
    setup = await buildVoiceGuild(stack.server, { count: 2, nicknames: ['Рита Релей', 'Тимур Турн'] });
    for (const user of setup.users) {
      clients.push(await signInPage(stack, user, { initScripts: [peerConnectionSpy({ relayOnly: true })] }));
    }
  });
  after(async () => {
    await stack?.stop();
    await turn?.stop();
  });

  test('the server lists the coturn addresses with time-limited credentials', async () => {
    const reply = await api(stack.server, 'GET', '/api/turn', { token: setup.users[0].token });
    assert.equal(reply.status, 200, reply.text);
    const relay = reply.body.iceServers.find((s) => [].concat(s.urls).some((u) => u.startsWith('turn:')));
    assert.ok(relay, JSON.stringify(reply.body));
    assert.match(relay.username, /^\d+:/);
    assert.ok(Number(relay.username.split(':')[0]) > Date.now() / 1000);
    assert.equal(typeof relay.credential, 'string');
  });

  test('two clients with relay-only ICE hear each other through coturn', async () => {
    for (const { page } of clients) {
      await joinByClick(page, 'Кухня', 'Эфир');
      await waitForJoined(page, setup.open.id);
    }
    for (const { page } of clients) {
      await waitForParticipants(page, 2);
      const stats = await waitForFlowingAudio(page, 1);
      assert.deepEqual(stats.map((s) => s.localCandidateType), ['relay']);
    }
  });
});
