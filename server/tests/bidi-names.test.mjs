// Guild and channel names and the activity line are cleaned like nicknames: direction controls, which
// would reorder what is shown after them ("\u202Egnp.exe" reads "exe.png"), are dropped, and a name made
// only of invisible characters is refused.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startTestServer, api, registerUser, assertOk, assertRefused, binaryMissingReason } from './lib/fixtures.mjs';
import { social, createGuild } from './lib/community.mjs';

const skip = binaryMissingReason();

const OVERRIDE = '\u202E';
const ISOLATES = '\u2066\u2067\u2068\u2069\u202A\u202B\u202C\u202D';
const INVISIBLE = '\u200B\u2060\u3164';

describe('names without direction controls', { skip, timeout: 60_000 }, () => {
  let server;
  let owner;
  let guild;
  before(async () => {
    server = await startTestServer();
    owner = await registerUser(server);
    guild = await createGuild(server, owner);
  });
  after(() => server?.stop());

  const guildNamed = async (name) => api(server, 'POST', '/api/guilds', { token: owner.token, body: { name } });
  const channelNamed = async (name) => api(server, 'POST', `/api/guilds/${guild.id}/channels`, {
    token: owner.token, body: { name, kind: 'text' },
  });
  const setActivity = async (activityText) => api(server, 'PATCH', '/api/auth/profile', {
    token: owner.token, body: { activityType: 'custom', activityText },
  });
  const snapshot = () => social(server, owner);

  it('stores guild and channel names and the activity without the controls', async () => {
    const made = assertOk(await guildNamed(`${OVERRIDE}gnp.exe`));
    assert.equal(made.guild.name, 'gnp.exe');
    assertOk(await channelNamed(`a${ISOLATES}b`));
    const channels = (await snapshot()).guilds.guilds.find((g) => g.id === guild.id).channels;
    assert.ok(channels.some((c) => c.name === 'ab'), JSON.stringify(channels.map((c) => c.name)));
    assertOk(await setActivity(`${OVERRIDE}3pm.exe`));
    const me = assertOk(await api(server, 'GET', '/api/auth/me', { token: owner.token }));
    assert.equal(me.user.activityText, '3pm.exe');
  });

  it('refuses names and an activity with nothing visible', async () => {
    const cases = [
      { what: 'a guild name of invisible characters', send: () => guildNamed(INVISIBLE), detail: 'Название должно содержать минимум 2 видимых символа' },
      { what: 'a guild name with one visible character', send: () => guildNamed(`${INVISIBLE}x`), detail: 'Название должно содержать минимум 2 видимых символа' },
      { what: 'a guild name of controls only', send: () => guildNamed(ISOLATES), detail: 'Название слишком короткое' },
      { what: 'a channel name of invisible characters', send: () => channelNamed(INVISIBLE), detail: 'Введи название канала' },
      { what: 'a channel name of controls only', send: () => channelNamed(`${OVERRIDE}${ISOLATES}`), detail: 'Введи название канала' },
      { what: 'an activity of invisible characters', send: () => setActivity(INVISIBLE), detail: 'Активность должна содержать видимые символы' },
    ];
    for (const { what, send, detail } of cases) {
      const res = await send();
      assert.equal(res.status, 400, `${what}: HTTP ${res.status} ${res.text}`);
      assertRefused(res, 400, detail);
    }
  });
});
