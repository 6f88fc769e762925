import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { loadIndexPage } from './page-fixture.mjs';
import { FakePeerConnection, deferred, fakeClock, fakeStream, meshBindings, settle, withoutEach, assertNamesMissing } from './voice-fixture.mjs';
import { buildUi, createInitialState } from '../../core/shared.js';
import { initVoicePeers } from '../../voice/peers.js';
import { initVoiceSession, OFFER_STEP_TIMEOUT_MS } from '../../voice/session.js';
import { createCallIceServers } from '../../voice/call-ice-servers.js';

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
  e.iceAsked = [];
  e.warnings = [];
  const send = (m) => e.sent.push(m);
  const toast = (t) => e.toasts.push(t);
  e.callIce = createCallIceServers({
    state, handleExpiredSession: (text) => e.expired.push(text), warn: (...args) => e.warnings.push(args.join(' ')),
    fetchIceServers: () => {
      // What the server knew when asked: the requests sent so far.
      e.iceAsked.push(e.sent.map((m) => m.type));
      return e.fetchIceServers();
    },
  });
  e.peers = initVoicePeers(meshBindings({
    state, ui, send, toast, PeerConnection: FakePeerConnection, clock: e.clock, playSound: (s) => e.sounds.push(`peer:${s}`),
    iceServers: e.callIce.ready,
  }));
  e.bindings = {
    state, ui, send, toast, peers: e.peers, clock: e.clock,
    openVoiceStream: (...args) => e.openVoiceStream(...args),
    iceServers: e.callIce,
    voiceSettings: () => ({ noiseSuppressionMode: 'standard' }),
    isConnected: () => e.connected,
    setContentView: (v) => { state.contentView = v; e.views.push(v); },
    refreshMainHeader() {}, renderSocial() {}, refreshSocial: async () => {}, setControlsConnected() {},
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

// Credentials good for an hour, as the server names them ("EXPIRY:USER").
const expiringIn = (seconds) => `${Math.floor(Date.now() / 1000) + seconds}:1`;
const RELAY = [{ urls: ['stun:s'] }, { urls: ['turn:t'], username: expiringIn(3600), credential: 'c' }];

test('relay credentials are asked for once the server seats the user, on each join and switch; the channel shows at once and connections wait', async () => {
  const answers = [deferred(), deferred()];
  env.fetchIceServers = () => answers[env.iceAsked.length - 1].promise;
  await env.session.joinVoiceChannel(7);
  assert.deepEqual(env.iceAsked, [], 'nothing is asked before the server seats the user');
  const switched = env.session.handleVoiceSwitched({ channel: A, peers: [{ id: 'a', name: 'Анна' }] });
  await settle();
  assert.deepEqual(env.iceAsked, [['switch-voice-channel']]);
  assert.deepEqual([env.state.activeVoiceChannel.id, env.toasts.at(-1), env.sounds], [7, 'Голос: Болталка', ['join']]);
  assert.ok(env.document.getElementById('peer-me'), 'the own card shows while the credentials are on their way');
  // A participant who joins meanwhile and offers waits for the same answer.
  const offered = env.peers.handleOffer({ type: 'offer', from: 'z', payload: { type: 'offer', sdp: 'o' } });
  await settle();
  assert.equal(FakePeerConnection.all.length, 0, 'no connection is made without the list');
  answers[0].resolve(RELAY);
  await switched;
  await offered;
  assert.deepEqual(offers(), ['a']);
  assert.deepEqual(FakePeerConnection.all.map((pc) => pc.config), [{ iceServers: RELAY }, { iceServers: RELAY }]);
  assert.deepEqual(env.sent.filter((m) => m.type === 'answer').map((m) => m.target), ['z']);

  await env.session.joinVoiceChannel(8);
  const other = [{ urls: ['turn:t'], username: expiringIn(3601), credential: 'd' }];
  const moved = env.session.handleVoiceSwitched({ channel: B, peers: [{ id: 'c' }] });
  answers[1].resolve(other);
  await moved;
  assert.equal(env.iceAsked.length, 2, 'a switch asks again');
  assert.deepEqual(FakePeerConnection.all.at(-1).config, { iceServers: other });
  // The joined channel answered again is no new seat.
  await env.session.handleVoiceSwitched({ channel: B, peers: [] });
  assert.equal(env.iceAsked.length, 2);
  env.session.leaveVoiceChannel();
  await env.session.handleVoiceSwitched({ channel: null, peers: [] });
  assert.deepEqual(env.state.iceServers, [], 'out of voice no credentials are kept');
  await env.session.joinVoiceChannel(7);
  env.fetchIceServers = async () => RELAY;
  await env.session.handleVoiceSwitched({ channel: A, peers: [] });
  assert.equal(env.iceAsked.length, 3, 'a rejoin asks again');
});

test('without relay credentials the call still goes on over STUN and direct paths; an expired login hands over', async () => {
  await env.session.joinVoiceChannel(7);
  env.fetchIceServers = async () => RELAY;
  await env.session.handleVoiceSwitched({ channel: A, peers: [] });
  const cases = [
    ['a refusal', Object.assign(new Error('Ретранслятор доступен только в голосовом канале'), { status: 403 }), [], 1],
    ['no answer', Object.assign(new Error(''), { name: 'IceServersFailure' }), [], 1],
    ['an expired login', Object.assign(new Error('Нужно войти в аккаунт снова'), { status: 401, authRequired: true }), ['Нужно войти в аккаунт снова'], 0],
  ];
  for (const [name, error, expired, warned] of cases) {
    env.expired.length = 0;
    env.warnings.length = 0;
    env.fetchIceServers = async () => { throw error; };
    const toasts = env.toasts.length;
    await env.session.joinVoiceChannel(8);
    await env.session.handleVoiceSwitched({ channel: B, peers: [{ id: 'c' }] });
    assert.deepEqual(FakePeerConnection.all.at(-1).config, { iceServers: [{ urls: ['stun:s'] }] }, name);
    assert.deepEqual(offers().at(-1), 'c', name);
    assert.deepEqual([env.expired, env.warnings.length], [expired, warned], name);
    assert.deepEqual(env.toasts.slice(toasts), ['Голос: Штаб'], `${name}: no toast of its own`);
    await env.session.joinVoiceChannel(7);
    env.fetchIceServers = async () => RELAY;
    await env.session.handleVoiceSwitched({ channel: A, peers: [] });
  }
});

test('an answer for a seat already left is not used', async () => {
  const slow = deferred();
  env.fetchIceServers = () => slow.promise;
  await env.session.joinVoiceChannel(7);
  const first = env.session.handleVoiceSwitched({ channel: A, peers: [{ id: 'a' }] });
  await settle();
  await env.session.joinVoiceChannel(8);
  env.fetchIceServers = async () => [{ urls: ['stun:new'] }];
  await env.session.handleVoiceSwitched({ channel: B, peers: [{ id: 'c' }] });
  slow.resolve(RELAY);
  await first;
  assert.deepEqual(offers(), ['c'], 'the left channel gets no offers');
  assert.deepEqual([env.state.iceServers, FakePeerConnection.all.map((pc) => pc.config)],
    [[{ urls: ['stun:new'] }], [{ iceServers: [{ urls: ['stun:new'] }] }]]);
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

test('microphone failures: their texts, and nothing half-joined', async () => {
  const cases = [
    ['microphone refused', async () => { throw new Error('Разреши Murmelo доступ к микрофону'); }, 'Разреши Murmelo доступ к микрофону'],
    ['capture error without text', async () => { throw new Error(''); }, 'Не удалось подготовить голосовой канал. Текстовый чат продолжит работать.'],
  ];
  for (const [name, openVoiceStream, toast] of cases) {
    env = setup({ openVoiceStream });
    assert.equal(await env.session.joinVoiceChannel(7), false, name);
    assert.equal(env.toasts.at(-1), toast, name);
    assert.deepEqual([env.state.localStream, env.state.voiceSwitchPendingId, switches().length, env.iceAsked], [null, null, 0, []], name);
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
