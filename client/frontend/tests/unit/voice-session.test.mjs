import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { loadIndexPage } from './page-fixture.mjs';
import { FakePeerConnection, deferred, fakeClock, fakeStream, meshBindings, settle, withoutEach, assertNamesMissing } from './voice-fixture.mjs';
import { buildUi, createInitialState } from '../../core/shared.js';
import { initVoicePeers } from '../../voice/peers.js';
import { initVoiceSession, OFFER_STEP_TIMEOUT_MS } from '../../voice/session.js';

const A = { id: 7, guildId: 1, name: 'Болталка', kind: 'voice' };
const B = { id: 8, guildId: 1, name: 'Штаб', kind: 'voice' };
const LOCKED = { id: 9, guildId: 1, name: 'Сейф', kind: 'voice', protected: true };

let env;

function setup({ openVoiceStream, fetchIceServers } = {}) {
  FakePeerConnection.reset();
  const doc = loadIndexPage().document;
  globalThis.document = doc;
  const ui = buildUi(doc);
  const state = createInitialState({});
  Object.assign(state, { selfId: 'me', selfName: 'Я', contentView: 'friends' });
  state.social.guilds = [{
    id: 1, name: 'Кухня', channels: [A, B, LOCKED],
    members: [{ id: 1, role: 'owner' }, { id: 2, role: 'member', nickname: 'Борис', voiceChannelId: 7 }],
  }];
  state.account.id = 1;
  const e = {
    state, ui, document: doc, sent: [], toasts: [], sounds: [], views: [], expired: [], streamsOpened: 0, released: 0,
    connected: true, clock: fakeClock(), deviceRefreshes: [],
  };
  e.openVoiceStream = openVoiceStream || (async () => {
    e.streamsOpened += 1;
    return { stream: fakeStream(), release: () => { e.released += 1; } };
  });
  e.fetchIceServers = fetchIceServers || (async () => [{ urls: ['stun:s'] }]);
  const send = (m) => e.sent.push(m);
  const toast = (t) => e.toasts.push(t);
  e.peers = initVoicePeers(meshBindings({
    state, ui, send, toast, PeerConnection: FakePeerConnection, clock: e.clock, playSound: (s) => e.sounds.push(`peer:${s}`),
  }));
  e.bindings = {
    state, ui, send, toast, peers: e.peers, clock: e.clock,
    openVoiceStream: (...args) => e.openVoiceStream(...args),
    fetchIceServers: () => e.fetchIceServers(),
    voiceSettings: () => ({ noiseSuppressionMode: 'standard' }),
    isConnected: () => e.connected,
    setContentView: (v) => { state.contentView = v; e.views.push(v); },
    refreshMainHeader() {}, renderSocial() {}, refreshSocial: async () => {}, setControlsConnected() {},
    handleExpiredSession: (text) => e.expired.push(text),
    playSound: (s) => e.sounds.push(s),
    confirm: () => true,
    closeUserProfile() {},
    hooks: {
      stopScreenShare() {}, cleanupScreenStream() {}, updateScreenButton() {}, updateMicState() {},
      refreshDevices: (askPermission) => e.deviceRefreshes.push(askPermission), applyMusicBotState() {}, renderMusicBot() {},
    },
  };
  e.session = initVoiceSession(e.bindings);
  return e;
}

beforeEach(() => { env = setup(); });

const switches = () => env.sent.filter((m) => m.type === 'switch-voice-channel');
const offers = () => env.sent.filter((m) => m.type === 'offer').map((m) => m.target);

test('joining opens the microphone once, asks the server, and the answer offers to each participant in order', async () => {
  assert.equal(await env.session.joinVoiceChannel(7), true);
  assert.deepEqual(switches(), [{ type: 'switch-voice-channel', channelId: 7, password: '' }]);
  assert.equal(env.state.voiceSwitchPendingId, 7);
  assert.deepEqual([env.streamsOpened, env.deviceRefreshes], [1, [false]], 'the device lists are filled without asking for the microphone again');
  assert.deepEqual(env.views, ['voice']);
  assert.equal(env.ui.leaveVoiceBtn.hidden, false);
  await env.session.handleVoiceSwitched({ channel: A, peers: [{ id: 'a', name: 'Анна' }, { id: 'b', name: 'Борис' }] });
  assert.deepEqual(offers(), ['a', 'b']);
  assert.deepEqual([env.state.activeVoiceChannel.id, env.state.room, env.state.voiceSwitchPendingId], [7, 'voice:7', null]);
  assert.deepEqual([env.sounds, env.toasts.at(-1)], [['join'], 'Голос: Болталка']);
  assert.equal(env.ui.participantCount.textContent, '3');
  assert.ok(env.document.getElementById('peer-me').textContent.includes('Я (ты)'));
  // A second click on the joined channel sends nothing and keeps the connections.
  assert.equal(await env.session.joinVoiceChannel(7), false);
  assert.equal(switches().length, 1);
  assert.equal(FakePeerConnection.all.filter((pc) => pc.closed).length, 0);
});

test('switching keeps the microphone, drops the old peers and plays "join" once; leaving releases everything', async () => {
  await env.session.joinVoiceChannel(7);
  await env.session.handleVoiceSwitched({ channel: A, peers: [{ id: 'a' }] });
  await env.session.joinVoiceChannel(8);
  await env.session.handleVoiceSwitched({ channel: B, peers: [{ id: 'c' }, { id: 'd' }] });
  assert.equal(env.streamsOpened, 1);
  assert.deepEqual(offers(), ['a', 'c', 'd']);
  assert.equal(FakePeerConnection.all[0].closed, true);
  assert.deepEqual([...env.state.peers.keys()], ['c', 'd']);
  assert.deepEqual(env.sounds, ['join', 'join']);
  // An empty repeat of the joined channel while peers exist changes nothing.
  await env.session.handleVoiceSwitched({ channel: B, peers: [] });
  assert.deepEqual([...env.state.peers.keys()], ['c', 'd']);
  assert.equal(env.sounds.length, 2);
  assert.equal(env.session.leaveVoiceChannel(), true);
  assert.deepEqual(switches().at(-1), { type: 'switch-voice-channel', channelId: 0 });
  await env.session.handleVoiceSwitched({ channel: null, peers: [] });
  assert.deepEqual({
    peers: env.state.peers.size, stream: env.state.localStream, released: env.released, closed: FakePeerConnection.all.every((pc) => pc.closed),
    room: env.state.room, count: env.ui.participantCount.textContent, empty: env.ui.participants.textContent, sound: env.sounds.at(-1),
    toast: env.toasts.at(-1), leaveHidden: env.ui.leaveVoiceBtn.hidden,
  }, {
    peers: 0, stream: null, released: 1, closed: true, room: '', count: '0', empty: '🎧Выбери голосовой канал слева.', sound: 'leave',
    toast: 'Ты вышел из голосового канала', leaveHidden: true,
  });
});

test('two joins during one held microphone prompt build one chain and send only the newest request', async () => {
  const gate = deferred();
  env.openVoiceStream = async () => {
    env.streamsOpened += 1;
    await gate.promise;
    return { stream: fakeStream(), release: () => { env.released += 1; } };
  };
  const first = env.session.joinVoiceChannel(7);
  const second = env.session.joinVoiceChannel(8);
  gate.resolve();
  assert.deepEqual([await first, await second], [false, true]);
  assert.equal(env.streamsOpened, 1);
  assert.deepEqual(switches().map((m) => m.channelId), [8]);
  assert.equal(env.released, 0);
});

test('a preparation that finishes after a teardown or a leave releases what it opened and sends nothing', async () => {
  for (const interrupt of ['teardown', 'lost connection', 'leave']) {
    env = setup();
    const gate = deferred();
    env.openVoiceStream = async () => { await gate.promise; return { stream: fakeStream(), release: () => { env.released += 1; } }; };
    const join = env.session.joinVoiceChannel(7);
    await settle();
    if (interrupt === 'teardown') env.session.cleanupLocalStream();
    if (interrupt === 'lost connection') env.connected = false;
    if (interrupt === 'leave') env.session.leaveVoiceChannel();
    gate.resolve();
    assert.equal(await join, false, interrupt);
    assert.deepEqual({ stream: env.state.localStream, released: env.released, sent: switches().length }, { stream: null, released: 1, sent: 0 }, interrupt);
  }
});

test('voice preparation failures: the texts, nothing half-joined, an expired login hands over', async () => {
  const cases = [
    ['microphone refused', async () => { throw new Error('Разреши Murmelo доступ к микрофону'); }, null,
      { toast: 'Разреши Murmelo доступ к микрофону', expired: [], released: 0 }],
    ['capture error without text', async () => { throw new Error(''); }, null,
      { toast: 'Не удалось подготовить голосовой канал. Текстовый чат продолжит работать.', expired: [], released: 0 }],
    ['TURN refused', null, async () => { throw Object.assign(new Error('TURN API: HTTP 500'), { status: 500 }); },
      { toast: 'TURN API: HTTP 500', expired: [], released: 1 }],
    ['login expired', null, async () => { throw Object.assign(new Error('Нужно войти в аккаунт снова'), { authRequired: true }); },
      { toast: undefined, expired: ['Нужно войти в аккаунт снова'], released: 1 }],
  ];
  for (const [name, openVoiceStream, fetchIceServers, expected] of cases) {
    env = setup({ openVoiceStream, fetchIceServers });
    if (!openVoiceStream) env.openVoiceStream = async () => ({ stream: fakeStream(), release: () => { env.released += 1; } });
    assert.equal(await env.session.joinVoiceChannel(7), false, name);
    assert.deepEqual({ toast: env.toasts.at(-1), expired: env.expired, released: env.released }, expected, name);
    assert.deepEqual([env.state.localStream, env.state.voiceSwitchPendingId, switches().length], [null, null, 0], name);
  }
});

test('refusals before any request: no access, no connection, a protected channel asks for its password', async () => {
  assert.equal(await env.session.joinVoiceChannel(99), false);
  assert.equal(env.toasts.at(-1), 'Нет доступа к подключению в этот канал');
  env.connected = false;
  await env.session.joinVoiceChannel(7);
  assert.equal(env.toasts.at(-1), 'Нет соединения с сервером');
  env.connected = true;
  await env.session.joinVoiceChannel(9);
  const { ui, state } = env;
  assert.deepEqual([ui.voiceChannelPasswordModal.hidden, ui.voiceChannelPasswordTitle.textContent, ui.voiceChannelPasswordInput.placeholder, state.pendingVoicePasswordChannelId],
    [false, 'Сейф', 'Пароль канала', 9]);
  env.session.confirmVoiceChannelPassword();
  assert.equal(env.toasts.at(-1), 'Введи пароль канала');
  assert.equal(ui.voiceChannelPasswordModal.hidden, false);
  ui.voiceChannelPasswordInput.value = 'wrong';
  ui.voiceChannelPasswordInput.dispatchEvent(new env.document.defaultView.KeyboardEvent('keydown', { key: 'Enter' }));
  assert.equal(ui.voiceChannelPasswordModal.hidden, true);
  await settle();
  assert.deepEqual(switches(), [{ type: 'switch-voice-channel', channelId: 9, password: 'wrong' }]);
  // The server refuses: the dialog comes back in its "wrong" form.
  env.session.openVoiceChannelPasswordModal(9, true);
  assert.equal(ui.voiceChannelPasswordInput.placeholder, 'Неверный пароль — попробуй ещё раз');
  assert.equal(ui.voiceChannelPasswordInput.value, '');
});

test('a snapshot offer that hangs is skipped after its time limit and the next participant still gets one', async () => {
  await env.session.joinVoiceChannel(7);
  FakePeerConnection.hold.createOffer = deferred();
  const applying = env.session.handleVoiceSwitched({ channel: A, peers: [{ id: 'stuck' }, { id: 'next' }] });
  await settle();
  assert.deepEqual(offers(), []);
  env.clock.advance(OFFER_STEP_TIMEOUT_MS);
  await applying;
  assert.deepEqual(offers(), ['next']);
});

test('kicks: the kicked client ends idle with its text; the kicker is asked first and told', async () => {
  await env.session.joinVoiceChannel(7);
  await env.session.handleVoiceSwitched({ channel: A, peers: [{ id: 'b', userId: 2 }] });
  assert.equal(env.session.canKickVoiceUser(2), true);
  assert.equal(env.session.canKickVoiceUser(1), false);
  assert.equal(env.session.kickVoiceUser(2), true);
  assert.deepEqual(env.sent.at(-1), { type: 'kick-voice-user', userId: 2 });
  await env.session.handleVoiceKickOk({});
  assert.equal(env.toasts.at(-1), 'Пользователь отключён от голосового канала');
  env.state.social.guilds[0].members[1].voiceChannelId = 0;
  assert.equal(env.session.kickVoiceUser(2), false);
  assert.equal(env.toasts.at(-1), 'Пользователь уже не в этом голосовом канале');
  await env.session.handleVoiceKicked({});
  assert.deepEqual([env.state.activeVoiceChannel, env.state.localStream, env.released, env.state.peers.size, env.toasts.at(-1)],
    [null, null, 1, 0, 'Тебя отключили от голосового канала']);
  await env.session.handleVoiceKicked({ message: 'Голосовой канал открыт на другом устройстве' });
  assert.equal(env.toasts.at(-1), 'Голосовой канал открыт на другом устройстве');
});

test('the session, started without a binding or hook it needs or with one of the wrong kind, throws naming exactly that one', () => {
  const full = env.bindings;
  const cases = withoutEach(full, {
    optional: ['clock', 'confirm'],
    extra: [['peers', { ...full, peers: null }], ['refreshSocial', { ...full, refreshSocial: 'refresh' }]],
  });
  assertNamesMissing(assert, initVoiceSession, 'voice session', cases);
});
