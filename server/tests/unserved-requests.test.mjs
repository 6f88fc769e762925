// Requests the client's protocol lists but this server does not serve (legacy rooms, the music bot) get
// one error each, which the page shows and which ends its wait; the socket goes on.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startTestServer, binaryMissingReason } from './lib/fixtures.mjs';
import { voiceGuild, joinVoice } from './lib/voice.mjs';

const skip = binaryMissingReason();

const ROOMS = { code: 'rooms_unavailable', message: 'Комнаты больше не поддерживаются' };
const MUSIC_BOT = { code: 'music_bot_unavailable', message: 'Музыкальный бот на этом сервере недоступен' };
const REQUESTS = [
  { frame: { type: 'switch-room', room: 'main', password: '' }, refusal: ROOMS },
  { frame: { type: 'create-room', name: 'Новая', password: '' }, refusal: ROOMS },
  { frame: { type: 'delete-room', room: 'Новая' }, refusal: ROOMS },
  { frame: { type: 'music-bot-add' }, refusal: MUSIC_BOT },
  { frame: { type: 'music-bot-control', action: 'play', stationId: 'record' }, refusal: MUSIC_BOT },
];

describe('requests this server does not serve', { skip, timeout: 60_000 }, () => {
  let server;
  let owner; let member;
  before(async () => {
    server = await startTestServer();
    const made = await voiceGuild(server, 'Владелец', 'Участник');
    [owner, member] = made.users;
    // The owner in voice is who the music bot would answer; the member asks from outside voice.
    await joinVoice(owner, made.voice.id);
  });
  after(() => server?.stop());

  for (const who of ['owner', 'member']) {
    it(`answers each with exactly one error, in order, and keeps the ${who}'s socket`, async () => {
      const { socket } = who === 'owner' ? owner : member;
      for (const { frame } of REQUESTS) socket.send(frame);
      await socket.sync();
      const errors = socket.collect().filter((m) => m.type === 'error');
      assert.deepEqual(errors, REQUESTS.map(({ refusal }) => ({ type: 'error', ...refusal })));
      assert.equal(socket.closeInfo, null);
    });
  }
});
