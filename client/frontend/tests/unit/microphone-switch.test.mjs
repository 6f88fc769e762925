import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { replaceVoiceTrackForAllPeers, createMicrophoneSwitcher } from '../../audio/microphone-switch.js';

class FakeStream {
  constructor(tracks) { this.tracks = tracks; }
  getAudioTracks() { return this.tracks; }
}

function fakePeer({ senders = [], voiceSender = null, pc = true } = {}) {
  const log = [];
  const sender = (track) => ({ track, replaceTrack: async (t) => { log.push(['replace', track?.id, t.id]); } });
  const peer = { log, voiceSender: voiceSender ? sender({ id: voiceSender }) : null };
  if (pc) {
    peer.pc = {
      getSenders: () => senders.map((id) => sender({ id })),
      addTrack: (track, stream) => { log.push(['add', track.id, stream.tracks.length]); return sender(track); },
    };
  }
  return peer;
}

describe('replacing the sent track on every peer', () => {
  const previous = new FakeStream([{ id: 'old' }]);
  const cases = [
    ['through the remembered voice sender', { voiceSender: 'old', senders: ['old'] }, [['replace', 'old', 'new']]],
    ['through the sender that carries the previous track', { senders: ['video', 'old'] }, [['replace', 'old', 'new']]],
    ['added in a stream of its own when no sender carries voice yet', { senders: ['video'] }, [['add', 'new', 1]]],
    ['a peer without a connection is skipped', { pc: false }, []],
  ];
  for (const [name, peerOptions, expected] of cases) {
    test(name, async () => {
      const peer = fakePeer(peerOptions);
      await replaceVoiceTrackForAllPeers([peer], { id: 'new' }, previous, FakeStream);
      assert.deepEqual(peer.log, expected);
      if (peer.pc) assert.ok(peer.voiceSender, 'the sender is remembered for the next change');
    });
  }

  test('without a new track nothing is touched', async () => {
    const peer = fakePeer({ senders: ['old'] });
    await assert.rejects(replaceVoiceTrackForAllPeers([peer], null, previous, FakeStream), { message: 'Новый микрофонный трек не создан' });
    assert.deepEqual(peer.log, []);
  });
});

describe('overlapping chain rebuilds', () => {
  // Builds wait until the test finishes them; `install` makes the new stream the voice stream.
  function setup(initial = 'old') {
    const s = { current: initial, builds: [], released: [], installed: [] };
    s.switcher = createMicrophoneSwitcher({
      currentStream: () => s.current,
      build: () => new Promise((resolve, reject) => s.builds.push({ resolve, reject })),
      install: async (next, previous) => { s.installed.push([next, previous]); s.current = next; },
      release: (stream) => s.released.push(stream),
    });
    s.finish = async (index, stream) => {
      s.builds[index].resolve(stream);
      await new Promise((r) => setImmediate(r));
    };
    return s;
  }

  const cases = [
    // order in which the two builds finish, expected outcomes, what is left in use, what was released
    ['the older finishes first', [0, 1], ['superseded', 'installed'], 'B', ['A']],
    ['the newer finishes first', [1, 0], ['superseded', 'installed'], 'B', ['A']],
  ];
  for (const [name, order, outcomes, left, released] of cases) {
    test(`two changes at once, ${name}: exactly one live chain, the newest`, async () => {
      const s = setup();
      const runs = [s.switcher.rebuild(), s.switcher.rebuild()];
      for (const index of order) await s.finish(index, index === 0 ? 'A' : 'B');
      assert.deepEqual(await Promise.all(runs), outcomes);
      assert.deepEqual([s.current, s.released, s.installed], [left, released, [['B', 'old']]]);
    });
  }

  test('a newer change that started before an older one was installed replaces it', async () => {
    const s = setup();
    const first = s.switcher.rebuild();
    await s.finish(0, 'A');
    const second = s.switcher.rebuild();
    assert.equal(await first, 'installed');
    await s.finish(1, 'B');
    assert.equal(await second, 'installed');
    assert.deepEqual([s.current, s.installed], ['B', [['A', 'old'], ['B', 'A']]]);
  });

  test('a change that finishes while an older one is still installing waits, then replaces it', async () => {
    const s = setup();
    let letInstallFinish;
    s.switcher = createMicrophoneSwitcher({
      currentStream: () => s.current,
      build: () => new Promise((resolve, reject) => s.builds.push({ resolve, reject })),
      install: async (next, previous) => {
        s.installed.push([next, previous]);
        if (next === 'A') await new Promise((r) => (letInstallFinish = r));
        s.current = next;
      },
      release: (stream) => s.released.push(stream),
    });
    const first = s.switcher.rebuild();
    await s.finish(0, 'A');
    const second = s.switcher.rebuild();
    await s.finish(1, 'B');
    assert.deepEqual(s.installed, [['A', 'old']], 'the newer one waits for the install in progress');
    letInstallFinish();
    assert.deepEqual(await Promise.all([first, second]), ['installed', 'installed']);
    assert.deepEqual([s.current, s.installed], ['B', [['A', 'old'], ['B', 'A']]]);
  });

  test('leaving voice during a held build releases the new chain', async () => {
    const s = setup();
    const run = s.switcher.rebuild();
    s.current = null;
    await s.finish(0, 'A');
    assert.deepEqual([await run, s.current, s.released], ['superseded', null, ['A']]);
  });

  test('another voice stream in use by then (left and joined again) is left alone', async () => {
    const s = setup();
    const run = s.switcher.rebuild();
    s.current = 'joined-again';
    await s.finish(0, 'A');
    assert.deepEqual([await run, s.current, s.released], ['superseded', 'joined-again', ['A']]);
  });

  test('a failing install releases the new chain and reports; a failed older build is only superseded', async () => {
    const s = setup();
    s.switcher = createMicrophoneSwitcher({
      currentStream: () => s.current, build: async () => 'A', release: (stream) => s.released.push(stream),
      install: async () => { throw new Error('replaceTrack failed'); },
    });
    await assert.rejects(s.switcher.rebuild(), { message: 'replaceTrack failed' });
    assert.deepEqual([s.current, s.released], ['old', ['A']]);

    const t = setup();
    const older = t.switcher.rebuild();
    const newer = t.switcher.rebuild();
    t.builds[0].reject(new Error('device busy'));
    await t.finish(1, 'B');
    assert.deepEqual(await Promise.all([older, newer]), ['superseded', 'installed']);
  });
});
