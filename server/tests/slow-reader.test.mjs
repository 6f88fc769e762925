// A client that never reads cannot make the server hold what is sent to it: past a bounded queue a socket
// is closed with 4008 (the client reconnects and reloads), and the server's memory stays where it was.
// (Replies are small now that pictures go by address; the per-address and per-user budget that still
// guards large ones is covered by the server's unit tests.)
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { startTestServer, binaryMissingReason } from './lib/fixtures.mjs';
import { voiceGuild, joinVoice } from './lib/voice.mjs';

const skip = binaryMissingReason();

const TOO_SLOW = 4008;
const OFFERS = 1200;
// An allowed offer near the 64 KiB limit: 1200 of them are about 72 MB.
const SDP = `v=0\r\ns=-\r\n${'a=x-filler:'.padEnd(60_000, 'f')}\r\n`;

function serverRssBytes(server) {
  const status = readFileSync(`/proc/${server.proc.pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+) kB/.exec(status)[1]) * 1024;
}

describe('a socket that does not read', { skip, timeout: 120_000 }, () => {
  let server;
  before(async () => { server = await startTestServer(); });
  after(() => server?.stop());

  it('is closed with 4008 while its channel mate keeps sending, and server memory stays bounded', async (t) => {
    const { users: [sender, silent], voice } = await voiceGuild(server, 'Болтун', 'Молчун');
    await joinVoice(sender, voice.id);
    await joinVoice(silent, voice.id);
    await sender.socket.next('peer-joined');
    const rssBefore = serverRssBytes(server);
    // Still sending (its keep-alive pings), never reading.
    silent.socket.ws._socket.pause();

    for (let i = 0; i < OFFERS; i += 1) {
      sender.socket.send({ type: 'offer', target: silent.id, payload: { type: 'offer', sdp: SDP } });
    }
    // The ping queues behind every offer: once it is answered, all of them have been relayed.
    await sender.socket.sync(60_000);
    const grown = serverRssBytes(server) - rssBefore;
    t.diagnostic(`server RSS grew ${(grown / 1048576).toFixed(1)} MB while ${OFFERS} offers were relayed`);

    silent.socket.ws._socket.resume();
    const { code } = await silent.socket.nextClose(30_000);
    const received = silent.socket.all.filter((m) => m.type === 'offer').length;
    t.diagnostic(`${received} of ${OFFERS} offers reached the silent socket`);
    assert.equal(code, TOO_SLOW, `closed with ${code} after ${received} offers`);
    assert.ok(received < OFFERS / 2, `${received} of ${OFFERS} offers were held for the silent socket`);
    assert.ok(grown < 32 * 1024 * 1024, `the server grew by ${(grown / 1048576).toFixed(1)} MB for a socket that did not read`);
    // Closed for good: its seat is given up like any closed socket's.
    assert.equal((await sender.socket.next('peer-left', 20_000)).peerId, silent.id);
    sender.socket.close();
  });
});
