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
      const client = await signInPage(stack, user, { initScripts: [peerConnectionSpy({ relayOnly: true })] });
      // Each page's requests for relay credentials, counted as they go out.
      client.turnRequests = 0;
      client.page.on('request', (request) => { if (new URL(request.url()).pathname === '/api/turn') client.turnRequests += 1; });
      clients.push(client);
    }
  });
  after(async () => {
    await stack?.stop();
    await turn?.stop();
  });

  const turnRequests = (client) => client.turnRequests;

  test('outside voice the server hands out no relay credentials', async () => {
    const reply = await api(stack.server, 'GET', '/api/turn', { token: setup.users[0].token });
    assert.equal(reply.status, 403, reply.text);
    assert.deepEqual(clients.map(turnRequests), [0, 0], 'the pages ask only once they are in voice');
  });

  test('two clients with relay-only ICE hear each other through coturn, with credentials asked for after the join', async () => {
    for (const { page } of clients) {
      await joinByClick(page, 'Кухня', 'Эфир');
      await waitForJoined(page, setup.open.id);
    }
    for (const { page } of clients) {
      await waitForParticipants(page, 2);
      const stats = await waitForFlowingAudio(page, 1);
      assert.deepEqual(stats.map((s) => s.localCandidateType), ['relay']);
    }
    assert.deepEqual(clients.map(turnRequests), [1, 1]);
    const reply = await api(stack.server, 'GET', '/api/turn', { token: setup.users[0].token });
    assert.equal(reply.status, 200, reply.text);
    const relay = reply.body.iceServers.find((s) => [].concat(s.urls).some((u) => u.startsWith('turn:')));
    assert.ok(relay, JSON.stringify(reply.body));
    assert.match(relay.username, new RegExp(`^\\d+:${setup.users[0].user.id}$`));
    assert.ok(Number(relay.username.split(':')[0]) > Date.now() / 1000);
    assert.equal(typeof relay.credential, 'string');
  });

  test('after switching channels both ask again and still hear each other through the relay', async () => {
    const social = await api(stack.server, 'GET', '/api/social', { token: setup.users[0].token });
    const other = social.body.guilds.guilds.find((g) => Number(g.id) === Number(setup.guild.id)).channels
      .find((c) => c.kind === 'voice' && c.name === 'Голосовой');
    for (const { page } of clients) await joinByClick(page, 'Кухня', 'Голосовой');
    for (const { page } of clients) {
      await waitForJoined(page, other.id);
      await waitForParticipants(page, 2);
      const stats = await waitForFlowingAudio(page, 1);
      assert.deepEqual(stats.map((s) => s.localCandidateType), ['relay']);
    }
    assert.deepEqual(clients.map(turnRequests), [2, 2]);
  });
});
