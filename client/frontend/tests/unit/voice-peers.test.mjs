import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { loadIndexPage } from './page-fixture.mjs';
import { FakePeerConnection, deferred, fakeClock, fakeStream, fakeTrack, meshBindings, settle, withoutEach, assertNamesMissing } from './voice-fixture.mjs';
import { initVoicePeers, ANSWER_TIMEOUT_MS } from '../../voice/peers.js';

let sent;
let toasts;
let sounds;
let clock;
let state;
let ui;
let mesh;

beforeEach(() => {
  FakePeerConnection.reset();
  const doc = loadIndexPage().document;
  globalThis.document = doc;
  ui = { participants: doc.getElementById('participants'), participantCount: doc.getElementById('participantCount') };
  sent = [];
  toasts = [];
  sounds = [];
  clock = fakeClock();
  state = {
    selfId: 'me', selfName: 'Я', account: { id: 1 }, profile: {}, peers: new Map(), activeVoiceChannel: { id: 7 },
    localStream: fakeStream(), iceServers: [{ urls: ['stun:s'] }], screenStatsCache: new Map(),
  };
  mesh = initVoicePeers(meshBindings({
    state, ui, clock, PeerConnection: FakePeerConnection, MediaStream: class { constructor(tracks) { this.tracks = tracks; } },
    send: (m) => sent.push(m), toast: (t) => toasts.push(t), playSound: (s) => sounds.push(s),
  }));
});

const types = () => sent.map((m) => `${m.type}:${m.target}`);
const card = (id) => globalThis.document.getElementById(`peer-${id}`);
const line = (id) => card(id)?.querySelector('.participant-state')?.textContent;
const offer = (from, sdp = 'remote-offer', extra = {}) => ({ type: 'offer', from, payload: { type: 'offer', sdp }, ...extra });
const candidate = (from, text) => ({ type: 'ice-candidate', from, payload: { candidate: text, sdpMid: '0', sdpMLineIndex: 0 } });

test('the offerer sends its microphone track with the ICE list, and applies the answer with queued candidates in order', async () => {
  await mesh.makeOffer('p1', 'Анна');
  const pc = FakePeerConnection.all[0];
  assert.deepEqual(pc.config, { iceServers: [{ urls: ['stun:s'] }] });
  assert.equal(pc.tracks[0].track, state.localStream.getAudioTracks()[0]);
  assert.deepEqual(sent, [{ type: 'offer', target: 'p1', payload: { type: 'offer', sdp: 'offer-0' } }]);
  await mesh.handleIceCandidate(candidate('p1', 'c1'));
  await mesh.handleIceCandidate(candidate('p1', 'bad'));
  await mesh.handleIceCandidate(candidate('p1', 'c3'));
  assert.deepEqual(pc.added, [], 'nothing is added before the remote description');
  await mesh.handleAnswer({ type: 'answer', from: 'p1', payload: { type: 'answer', sdp: 'ans' } });
  assert.deepEqual(pc.added, ['c1', 'c3'], 'queued in arrival order; the refused one is skipped');
  await mesh.handleIceCandidate(candidate('p1', 'c4'));
  assert.deepEqual(pc.added, ['c1', 'c3', 'c4']);
  // A second answer in the wrong state is dropped without touching the connection.
  await mesh.handleAnswer({ type: 'answer', from: 'p1', payload: { type: 'answer', sdp: 'late' } });
  assert.equal(pc.remoteDescription.sdp, 'ans');
});

test('the answerer takes candidates that came before the offer, answers, and its gathered candidates go out', async () => {
  await mesh.handleIceCandidate(candidate('p2', 'early'));
  assert.equal(mesh.addPeerShell('p2').name, 'Друг');
  await mesh.handleOffer(offer('p2', 'o', { name: 'Борис', avatar: '' }));
  const pc = FakePeerConnection.all[0];
  assert.deepEqual(pc.added, ['early']);
  assert.deepEqual(types(), ['answer:p2']);
  assert.equal(card('p2').querySelector('.participant-name').textContent, 'Борис');
  pc.onicecandidate({ candidate: { toJSON: () => ({ candidate: 'mine', sdpMid: '0' }) } });
  pc.onicecandidate({ candidate: null });
  assert.deepEqual(sent.at(-1), { type: 'ice-candidate', target: 'p2', payload: { candidate: 'mine', sdpMid: '0' } });
  assert.equal(sent.length, 2, 'the end-of-candidates signal is not sent');
});

test('glare: an offer while the own one waits rolls back and answers; the other side\'s late answer is dropped', async () => {
  await mesh.makeOffer('p3', 'Вера');
  const pc = FakePeerConnection.all[0];
  assert.equal(pc.signalingState, 'have-local-offer');
  await mesh.handleOffer(offer('p3', 'theirs'));
  assert.equal(pc.signalingState, 'stable');
  assert.equal(pc.remoteDescription.sdp, 'theirs');
  assert.deepEqual(types(), ['offer:p3', 'answer:p3']);
  await mesh.handleAnswer({ type: 'answer', from: 'p3', payload: { type: 'answer', sdp: 'to-my-old-offer' } });
  assert.equal(pc.remoteDescription.sdp, 'theirs');
  assert.equal(FakePeerConnection.all.length, 1, 'one connection per pair');
});

test('names: "Друг" never replaces a known name; a profile push does; cards carry the account id', async () => {
  mesh.handlePeerJoined({ peer: { id: 'p4', name: 'Глеб', userId: 44 } });
  assert.deepEqual([toasts.at(-1), sounds.at(-1)], ['Глеб вошёл в канал', 'join']);
  await mesh.handleOffer(offer('p4', 'o', { name: '' }));
  assert.equal(card('p4').querySelector('.participant-name').textContent, 'Глеб');
  mesh.handlePeerProfile({ peer: { id: 'p4', name: 'Глеб Новый', userId: 44, activityType: 'playing', activityText: 'в шахматы' } });
  assert.equal(card('p4').querySelector('.participant-name').textContent, 'Глеб Новый');
  assert.equal(card('p4').getAttribute('data-user-id'), '44');
  assert.equal(line('p4'), 'в шахматы');
  assert.equal(ui.participantCount.textContent, '2');
});

test('connection states show on the card; a failed pair stays failed', async () => {
  await mesh.makeOffer('p5', 'Дина');
  const pc = FakePeerConnection.all[0];
  const cases = [['connecting', 'подключение…'], ['connected', 'в голосе'], ['disconnected', 'соединение потеряно'], ['failed', 'ошибка соединения']];
  for (const [value, expected] of cases) {
    pc.setConnectionState(value);
    assert.equal(line('p5'), expected, value);
  }
  assert.equal(FakePeerConnection.all.length, 1, 'nothing rebuilds a failed connection');
});

test('a peer that never answers loses its connection after the timeout; the others keep theirs', async () => {
  await mesh.makeOffer('silent', 'Молчун');
  await mesh.makeOffer('p6', 'Ева');
  const [quiet, good] = FakePeerConnection.all;
  await mesh.handleAnswer({ type: 'answer', from: 'p6', payload: { type: 'answer', sdp: 'a' } });
  clock.advance(ANSWER_TIMEOUT_MS);
  assert.equal(quiet.closed, true);
  assert.equal(state.peers.get('silent').pc, null);
  assert.equal(line('silent'), 'ошибка соединения');
  assert.equal(good.closed, false);
  assert.equal(clock.pending(), 0, 'no timer is left behind');
  // The silent side may still offer later: a fresh connection answers it.
  await mesh.handleOffer(offer('silent', 'late-offer'));
  assert.equal(FakePeerConnection.all.length, 3);
  assert.equal(sent.at(-1).type, 'answer');
});

test('a participant who leaves mid-negotiation is torn down and nothing is sent for it afterwards', async () => {
  const gate = deferred();
  FakePeerConnection.hold.setRemoteDescription = gate;
  mesh.addPeerShell('p7', 'Жора');
  const answering = mesh.handleOffer(offer('p7'));
  await settle();
  mesh.handlePeerLeft({ peerId: 'p7' });
  assert.deepEqual([toasts.at(-1), sounds.at(-1)], ['Жора вышел из канала', 'leave']);
  gate.resolve();
  await answering;
  assert.deepEqual(sent, []);
  assert.equal(FakePeerConnection.all[0].closed, true);
  assert.equal(state.peers.size, 0);
  assert.equal(card('p7'), null);
});

test('a connection waits for the call\'s ICE list; a participant who leaves during the wait gets none', async () => {
  const list = deferred();
  mesh = initVoicePeers(meshBindings({
    state, ui, clock, PeerConnection: FakePeerConnection, send: (m) => sent.push(m), iceServers: () => list.promise,
  }));
  const offering = mesh.makeOffer('p1', 'Анна');
  const answering = mesh.handleOffer(offer('p2'));
  await mesh.handleIceCandidate(candidate('p2', 'early'));
  await settle();
  mesh.handlePeerLeft({ peerId: 'p1' });
  assert.equal(FakePeerConnection.all.length, 0);
  list.resolve([{ urls: ['turn:t'], username: 'u', credential: 'c' }]);
  assert.equal(await offering, false);
  await answering;
  assert.deepEqual(FakePeerConnection.all.map((pc) => pc.config), [{ iceServers: [{ urls: ['turn:t'], username: 'u', credential: 'c' }] }]);
  assert.deepEqual([types(), FakePeerConnection.all[0].added], [['answer:p2'], ['early']]);
  assert.equal(card('p1'), null);
});

test('removing a peer releases its connection, playback, meter, card and diagnostics', async () => {
  let meterStopped = 0;
  const peers = initVoicePeers(meshBindings({
    state, ui, clock, PeerConnection: FakePeerConnection, send: (m) => sent.push(m),
    hooks: { startMeter: () => () => { meterStopped += 1; } },
  }));
  await peers.makeOffer('p8', 'Зоя');
  const pc = FakePeerConnection.all[0];
  const remote = fakeStream([fakeTrack('audio')], 'remote-voice');
  pc.ontrack({ track: remote.getAudioTracks()[0], streams: [remote] });
  const record = state.peers.get('p8');
  assert.equal(record.audio.srcObject, remote);
  assert.equal(record.rawVoiceStream, remote);
  state.screenStatsCache.set('p8:out', {}).set('p8:in', {}).set('other:in', {});
  peers.removePeer('p8');
  assert.equal(pc.closed, true);
  assert.deepEqual([pc.onicecandidate, pc.ontrack, pc.onconnectionstatechange], [null, null, null]);
  assert.equal(record.audio, null);
  assert.equal(meterStopped, 1);
  assert.equal(card('p8'), null);
  assert.deepEqual([...state.screenStatsCache.keys()], ['other:in']);
  assert.equal(clock.pending(), 0);
  peers.removePeer('p8');
});

test('malformed or stray signalling is dropped before it reaches a connection', async () => {
  const frames = [
    { type: 'offer', from: 'x1', payload: { type: 'answer', sdp: 'v=0' } },
    { type: 'offer', from: 'x2', payload: 'v=0' },
    { type: 'offer', from: '', payload: { type: 'offer', sdp: 'v=0' } },
    { type: 'offer', from: 'me', payload: { type: 'offer', sdp: 'v=0' } },
    { type: 'ice-candidate', from: 'x3', payload: { candidate: 'c' } },
    { type: 'answer', from: 'nobody', payload: { type: 'answer', sdp: 'v=0' } },
  ];
  for (const frame of frames) await mesh[{ offer: 'handleOffer', answer: 'handleAnswer', 'ice-candidate': 'handleIceCandidate' }[frame.type]](frame);
  state.activeVoiceChannel = null;
  await mesh.handleOffer(offer('outside'));
  mesh.handlePeerJoined({ peer: { id: 'outside2' } });
  assert.deepEqual({ connections: FakePeerConnection.all.length, records: state.peers.size, sent }, { connections: 0, records: 0, sent: [] });
});

test('renegotiation waits for a stable state and gives up after about two seconds', async () => {
  await mesh.makeOffer('p9', 'Ира');
  const peer = state.peers.get('p9');
  const stuck = mesh.renegotiatePeer(peer).then(() => 'sent', (error) => error.message);
  await settle();
  for (let i = 0; i < 25; i += 1) { clock.advance(100); await settle(1); }
  assert.equal(await stuck, 'Peer signaling is not stable');
  await mesh.handleAnswer({ type: 'answer', from: 'p9', payload: { type: 'answer', sdp: 'a' } });
  const again = mesh.renegotiatePeer(peer);
  await settle();
  assert.equal(await again, true);
  assert.deepEqual(types(), ['offer:p9', 'offer:p9']);
});

test('a card starts at the loudness saved for its account, also when the account becomes known later; moves are saved', () => {
  const saved = new Map([[44, 0.3], [45, 1.7]]);
  const stored = [];
  const volumesSet = [];
  const local = initVoicePeers(meshBindings({
    state: { ...state, peers: new Map() }, ui, clock, PeerConnection: FakePeerConnection,
    playback: { attach() {}, detach() {}, setVolume: (peer, value) => volumesSet.push([peer.userId, value]) },
    volumes: { load: (id) => saved.get(id) ?? null, save: (id, value) => stored.push([id, value]) },
  }));
  local.handlePeerJoined({ peer: { id: 'q1', name: 'Глеб', userId: 44 } });
  local.handlePeerJoined({ peer: { id: 'q2', name: 'Дина' } });
  local.handlePeerJoined({ peer: { id: 'q3', name: 'Ефим', userId: 46 } });
  const volumeText = (id) => card(id).querySelector('.peer-volume-value').textContent;
  assert.deepEqual(['q1', 'q2', 'q3'].map(volumeText), ['30%', '100%', '100%']);
  local.addPeerShell('q2', 'Дина', '', 45);
  assert.equal(volumeText('q2'), '170%');
  assert.deepEqual(volumesSet, [[44, 0.3], [45, 1.7]]);
  const range = card('q3').querySelector('.peer-volume');
  range.value = '0';
  range.dispatchEvent(new globalThis.document.defaultView.Event('input'));
  assert.deepEqual(stored, [[46, 0]]);
});

test('the mesh, started without a binding or hook it needs or with one of the wrong kind, throws naming exactly that one', () => {
  const full = meshBindings({ state: { ...state, peers: new Map() }, ui });
  initVoicePeers(full);
  const cases = withoutEach(full, { extra: [['playback', { ...full, playback: null }], ['ui', { ...full, ui: 'ui' }]] });
  assertNamesMissing(assert, initVoicePeers, 'voice peers', cases);
});
