// The signalling relay: offers, answers and candidates reach only the named connection of the
// sender's own voice channel, with the identity the server knows; anything else reaches nobody.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, startTestServer, assertNoPush, binaryMissingReason } from './lib/fixtures.mjs';
import { voiceGuild, createVoiceChannel, joinVoice, switchVoice, connectedUser } from './lib/voice.mjs';

const skip = binaryMissingReason();

const SIGNALLING = ['offer', 'answer', 'ice-candidate'];
const isSignalling = (m) => SIGNALLING.includes(m.type);
const SDP = 'v=0\r\no=- 4611731400430051336 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n';
const CANDIDATE = {
  candidate: 'candidate:842163049 1 udp 1677729535 127.0.0.1 50000 typ srflx raddr 0.0.0.0 rport 0 generation 0',
  sdpMid: '0', sdpMLineIndex: 0, usernameFragment: 'abcd',
};

describe('signalling relay', { skip, timeout: 120_000 }, () => {
  let server;
  let anna; let boris; let vera; let gleb; let stranger;

  before(async () => {
    server = await startTestServer();
    const made = await voiceGuild(server, 'Анна', 'Борис', 'Вера', 'Глеб');
    [anna, boris, vera, gleb] = made.users;
    const second = await createVoiceChannel(server, anna, made.guild.id, 'Второй');
    stranger = await connectedUser(server, 'Чужой');
    await joinVoice(anna, made.voice.id);
    await joinVoice(boris, made.voice.id);
    await joinVoice(vera, second.id);
    // Gleb is in the guild but in no voice channel.
  });
  after(() => server?.stop());

  it('forwards each kind to the named peer with the sender\'s identity from the server', async () => {
    anna.socket.send({
      type: 'offer', target: boris.id, from: vera.id, name: 'Подделка', avatar: 'data:x',
      payload: { type: 'offer', sdp: SDP },
    });
    assert.deepEqual(await boris.socket.next('offer'), {
      type: 'offer', from: anna.id, name: 'Анна', avatar: '', payload: { type: 'offer', sdp: SDP },
    });

    boris.socket.send({ type: 'answer', target: anna.id, payload: { type: 'answer', sdp: SDP } });
    assert.deepEqual(await anna.socket.next('answer'), { type: 'answer', from: boris.id, payload: { type: 'answer', sdp: SDP } });

    // Only the standard candidate fields travel; an empty candidate string is legal.
    for (const payload of [{ ...CANDIDATE, extra: 'x'.repeat(100) }, { candidate: '', sdpMid: null, sdpMLineIndex: null }]) {
      anna.socket.send({ type: 'ice-candidate', target: boris.id, payload });
      const expected = { ...payload };
      delete expected.extra;
      assert.deepEqual(await boris.socket.next('ice-candidate'), { type: 'ice-candidate', from: anna.id, payload: expected });
    }
  });

  it('drops frames to anyone outside the sender\'s channel, and malformed or oversized ones, without answering', async () => {
    const offer = { type: 'offer', sdp: SDP };
    const cases = [
      { name: 'a target in another channel', from: () => anna, frame: () => ({ type: 'offer', target: vera.id, payload: offer }) },
      { name: 'a target in no channel', from: () => anna, frame: () => ({ type: 'offer', target: gleb.id, payload: offer }) },
      { name: 'a sender in no channel', from: () => gleb, frame: () => ({ type: 'offer', target: anna.id, payload: offer }) },
      { name: 'a stranger', from: () => stranger, frame: () => ({ type: 'ice-candidate', target: boris.id, payload: CANDIDATE }) },
      { name: 'the sender itself', from: () => anna, frame: () => ({ type: 'offer', target: anna.id, payload: offer }) },
      { name: 'an unknown connection', from: () => anna, frame: () => ({ type: 'offer', target: 'f'.repeat(32), payload: offer }) },
      { name: 'a numeric target', from: () => anna, frame: () => ({ type: 'offer', target: 7, payload: offer }) },
      { name: 'no payload', from: () => anna, frame: () => ({ type: 'offer', target: boris.id }) },
      { name: 'a text payload', from: () => anna, frame: () => ({ type: 'answer', target: boris.id, payload: SDP }) },
      { name: 'an offer carrying an answer', from: () => anna, frame: () => ({ type: 'offer', target: boris.id, payload: { type: 'answer', sdp: SDP } }) },
      { name: 'an offer without sdp', from: () => anna, frame: () => ({ type: 'offer', target: boris.id, payload: { type: 'offer' } }) },
      { name: 'an empty sdp', from: () => anna, frame: () => ({ type: 'offer', target: boris.id, payload: { type: 'offer', sdp: '' } }) },
      { name: 'a numeric sdp', from: () => anna, frame: () => ({ type: 'answer', target: boris.id, payload: { type: 'answer', sdp: 5 } }) },
      { name: 'a candidate that is not text', from: () => anna, frame: () => ({ type: 'ice-candidate', target: boris.id, payload: { ...CANDIDATE, candidate: 12 } }) },
      { name: 'an oversized candidate', from: () => anna, frame: () => ({ type: 'ice-candidate', target: boris.id, payload: { ...CANDIDATE, candidate: 'a'.repeat(2049) } }) },
      { name: 'an oversized media id', from: () => anna, frame: () => ({ type: 'ice-candidate', target: boris.id, payload: { ...CANDIDATE, sdpMid: 'm'.repeat(65) } }) },
      { name: 'a negative line index', from: () => anna, frame: () => ({ type: 'ice-candidate', target: boris.id, payload: { ...CANDIDATE, sdpMLineIndex: -1 } }) },
      { name: 'a fractional line index', from: () => anna, frame: () => ({ type: 'ice-candidate', target: boris.id, payload: { ...CANDIDATE, sdpMLineIndex: 0.5 } }) },
    ];
    for (const c of cases) c.from().socket.send(c.frame());
    for (const [user, label] of [[anna, 'Анна'], [boris, 'Борис'], [vera, 'Вера'], [gleb, 'Глеб'], [stranger, 'Чужой']]) {
      await assertNoPush(user.socket, isSignalling, `signalling delivered to ${label}`);
      await assertNoPush(user.socket, (m) => m.type === 'error', `error answered to ${label}`);
    }
    // The relay still works after all that.
    anna.socket.send({ type: 'offer', target: boris.id, payload: offer });
    assert.equal((await boris.socket.next('offer')).from, anna.id);
  });

  it('stops relaying to a peer the moment it leaves the channel', async () => {
    anna.socket.send({ type: 'ice-candidate', target: boris.id, payload: CANDIDATE });
    await boris.socket.next('ice-candidate');
    await switchVoice(boris, 0);
    anna.socket.send({ type: 'ice-candidate', target: boris.id, payload: CANDIDATE });
    await assertNoPush(boris.socket, isSignalling, 'signalling after leaving');
  });
});

describe('signalling relay under a flood', { skip, timeout: 60_000 }, () => {
  let server;
  // The real limits: the shared test server raises them.
  before(async () => { server = await startServer({ fastPasswords: true }); });
  after(() => server?.stop());

  // Two peers in one voice channel: the first sends `frames(peer)`; resolves with what the peer received.
  async function floodPeer(frames) {
    const { users: [anna, boris], voice } = await voiceGuild(server, 'Анна', 'Борис');
    await joinVoice(anna, voice.id);
    await joinVoice(boris, voice.id);
    for (const frame of frames(boris)) anna.socket.send(frame);
    // Anna's frames are handled in order, so after her ping every relay has gone out; then Boris's ping.
    await anna.socket.sync(20_000);
    await boris.socket.sync(20_000);
    return boris.socket.collect();
  }
  const candidates = (peer, count) => Array.from({ length: count }, () => ({ type: 'ice-candidate', target: peer.id, payload: CANDIDATE }));

  it('passes a burst of negotiation but not a flood from one socket', async () => {
    const FLOOD = 700;
    const got = await floodPeer((boris) => candidates(boris, FLOOD));
    const delivered = got.filter((m) => m.type === 'ice-candidate').length;
    // The allowance counts per window of a few seconds; the flood may straddle two of them.
    assert.ok(delivered >= 300 && delivered <= 600, `delivered ${delivered} of ${FLOOD}`);
  });

  it('counts share announcements in the same allowance as offers, answers and candidates', async () => {
    const ALLOWANCE = 300;
    const announcements = Array.from({ length: ALLOWANCE }, (_, i) => (
      { type: 'screen-share-state', active: true, streamId: `screen:${i}`, hasAudio: false }));
    const got = await floodPeer((boris) => [...candidates(boris, ALLOWANCE), ...announcements]);
    assert.equal(got.filter((m) => m.type === 'ice-candidate').length, ALLOWANCE);
    // The candidates used the allowance up: an announcement passes only once a new window has begun, and
    // then every later one does: what arrives is a tail of the announcements, all of them only if a window
    // ended exactly between the two runs (which needs seconds of processing).
    const shares = got.filter((m) => m.type === 'screen-share-state').map((m) => Number(m.streamId.slice('screen:'.length)));
    assert.ok(shares.length < ALLOWANCE, `${shares.length} announcements passed an allowance already used up`);
    assert.deepEqual(shares, Array.from({ length: shares.length }, (_, i) => ALLOWANCE - shares.length + i));
  });
});
