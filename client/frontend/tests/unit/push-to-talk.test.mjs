import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { createPushToTalk } from '../../voice/push-to-talk.js';
import { assertNamesMissing, withoutEach } from './voice-fixture.mjs';

// The host's shortcut service: answers in call order, each answer held until the test releases it
// (or at once with `instant`), and refuses the texts in `refuse`.
function fakeHost({ instant = true, refuse = [] } = {}) {
  const host = { registered: new Map(), calls: [], pending: [] };
  const answer = (fn) => new Promise((resolve, reject) => {
    const settle = () => {
      try {
        resolve(fn());
      } catch (error) {
        reject(error);
      }
    };
    if (instant) settle();
    else host.pending.push(settle);
  });
  host.service = {
    register: (shortcut, handler) => {
      host.calls.push(`register ${shortcut}`);
      return answer(() => {
        if (refuse.includes(shortcut)) throw 'занято';
        host.registered.set(shortcut, handler);
        return null;
      });
    },
    unregister: (shortcut) => {
      host.calls.push(`unregister ${shortcut}`);
      return answer(() => {
        host.registered.delete(shortcut);
        return null;
      });
    },
  };
  // Answers every held call, including those the answers lead to.
  host.flush = async () => {
    await new Promise((r) => setImmediate(r));
    while (host.pending.length) {
      host.pending.shift()();
      await new Promise((r) => setImmediate(r));
    }
  };
  host.press = (shortcut, state) => host.registered.get(shortcut)?.({ shortcut, state });
  return host;
}

// `bindings` replace the defaults given to the module (its logger, its way to the host's service).
function setup({ host = fakeHost(), withHost = true, key = 'F8', ...bindings } = {}) {
  const state = { ptt: false, pttPressed: false, pttKey: key, pttCapture: false, pttGlobalRegistered: false };
  const talk = [];
  const toasts = [];
  const modes = [];
  const ptt = createPushToTalk({
    state, toast: (text) => toasts.push(text), onTalkChange: (held) => talk.push(held), onModeChange: (on) => modes.push(on),
    globalShortcut: () => (withHost ? host.service : null), logger: { warn() {} }, ...bindings,
  });
  return { state, ptt, host, talk, toasts, modes };
}

const settle = () => new Promise((r) => setImmediate(r));
const keyEvent = (code, { target = { tagName: 'BODY' }, ...mods } = {}) => ({
  code, key: code, target, ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, ...mods,
  prevented: false, stopped: false,
  preventDefault() { this.prevented = true; },
  stopPropagation() { this.stopped = true; },
});

describe('push-to-talk with the host', () => {
  test('the global key talks while held; repeats, capture and the mode switched off are ignored', async () => {
    const s = setup();
    s.ptt.setEnabled(true);
    await settle();
    assert.equal(s.state.pttGlobalRegistered, true);
    assert.deepEqual([...s.host.registered.keys()], ['F8']);
    s.host.press('F8', 'Pressed');
    s.host.press('F8', 'Pressed');
    s.host.press('F8', 'Released');
    assert.deepEqual(s.talk, [true, false]);
    // the in-window fallback stays out of the way while the host has the key
    assert.equal(s.ptt.handleKeyDown(keyEvent('F8')), false);
    s.ptt.setEnabled(false);
    await settle();
    assert.deepEqual([...s.host.registered.keys()], []);
    assert.equal(s.state.pttGlobalRegistered, false);
    assert.deepEqual(s.modes, [true, false]);
  });

  test('switching the mode off while the key is held lets it go', async () => {
    const s = setup();
    s.ptt.setEnabled(true);
    await settle();
    s.host.press('F8', 'Pressed');
    s.ptt.setEnabled(false);
    assert.deepEqual(s.talk, [true, false]);
    assert.equal(s.state.pttPressed, false);
  });

  test('quick switches leave the host with exactly what the mode asks for', async () => {
    for (const [switches, expected] of [[[true, false], []], [[true, false, true], ['F8']], [[true, false, true, false], []]]) {
      const s = setup({ host: fakeHost({ instant: false }) });
      // each switch lands while the host has not answered the one before
      for (const on of switches) {
        s.ptt.setEnabled(on);
        await settle();
      }
      assert.ok(s.host.pending.length > 0);
      await s.host.flush();
      assert.deepEqual([...s.host.registered.keys()], expected, JSON.stringify(switches));
      assert.equal(s.state.pttGlobalRegistered, expected.length > 0);
    }
  });

  test('a refused registration says so and the window keys take over', async () => {
    const s = setup({ host: fakeHost({ refuse: ['F8'] }) });
    s.ptt.setEnabled(true);
    await settle();
    assert.equal(s.state.pttGlobalRegistered, false);
    assert.deepEqual(s.toasts, ['Не удалось зарегистрировать F8 глобально. В окне приложения клавиша всё равно работает.']);
    const down = keyEvent('F8');
    assert.equal(s.ptt.handleKeyDown(down), true);
    assert.ok(down.prevented);
    assert.deepEqual(s.talk, [true]);
  });

  test('a host step that fails is logged once and the next request still reaches the host', async () => {
    const host = fakeHost();
    let reachable = true;
    const warnings = [];
    const s = setup({
      host,
      globalShortcut: () => {
        if (!reachable) throw new Error('мост недоступен');
        return host.service;
      },
      logger: { warn: (...args) => warnings.push(args.map(String).join(' ')) },
    });
    s.ptt.setEnabled(true);
    await settle();
    reachable = false;
    await s.ptt.unregisterGlobal();
    assert.equal(warnings.length, 1);
    assert.match(warnings[0], /^Murmelo .*мост недоступен/);

    reachable = true;
    s.state.pttKey = 'F9';
    assert.equal(await s.ptt.syncShortcut(), true);
    assert.deepEqual([...host.registered.keys()], ['F9']);
    assert.deepEqual(host.calls, ['register F8', 'unregister F8', 'register F9']);
  });
});

describe('push-to-talk by the window keys', () => {
  const cases = [
    // steps [kind, code, modifiers/target], expected talk changes
    ['the key held and let go', [['down', 'F8'], ['down', 'F8'], ['up', 'F8']], [true, false]],
    ['a modifier the shortcut does not name stops the key down', [['down', 'F8', { shiftKey: true }]], []],
    ['let go after Shift still lets go', [['down', 'F8'], ['up', 'F8', { shiftKey: true }]], [true, false]],
    ['typing in a text field does not talk', [['down', 'F8', { target: { tagName: 'INPUT' } }]], []],
    ['nor in a select or a text area', [['down', 'F8', { target: { tagName: 'SELECT' } }], ['down', 'F8', { target: { tagName: 'TEXTAREA' } }]], []],
    ['another key does nothing', [['down', 'F9'], ['up', 'F9']], []],
    ['the window losing the focus lets go', [['down', 'F8'], ['blur']], [true, false]],
  ];
  for (const [name, steps, expected] of cases) {
    test(name, async () => {
      const s = setup({ withHost: false });
      s.ptt.setEnabled(true);
      await settle();
      assert.deepEqual(s.toasts, [], 'no host is no failure');
      for (const [kind, code, options] of steps) {
        if (kind === 'down') s.ptt.handleKeyDown(keyEvent(code, options));
        else if (kind === 'up') s.ptt.handleKeyUp(keyEvent(code, options));
        else s.ptt.handleBlur();
      }
      assert.deepEqual(s.talk, expected);
    });
  }

  test('with the mode off the keys do nothing', () => {
    const s = setup({ withHost: false });
    assert.equal(s.ptt.handleKeyDown(keyEvent('F8')), false);
    assert.deepEqual(s.talk, []);
  });
});

// The settings window chooses the key: it pauses the key, sets `pttCapture` while it waits, writes the
// chosen key (or keeps the old one) and then asks for the shortcut to follow the state.
describe('while the settings window chooses a new key', () => {
  async function choose(s, newKey) {
    await s.ptt.pauseForKeyChoice();
    s.state.pttCapture = true;
    assert.equal(s.ptt.handleKeyDown(keyEvent('F8')), false, 'the key being chosen does not talk');
    s.state.pttCapture = false;
    if (newKey) s.state.pttKey = newKey;
    return s.ptt.syncShortcut();
  }

  const endings = [
    // name, the key chosen (none: Escape or the window closed), what the host has afterwards
    ['a new key replaces the old one with the host', 'Control+Shift+K', ['Control+Shift+K']],
    ['no new key takes the old one up again', null, ['F8']],
  ];
  for (const [name, newKey, expected] of endings) {
    test(name, async () => {
      const s = setup();
      s.ptt.setEnabled(true);
      await settle();
      s.host.press('F8', 'Pressed');
      assert.equal(await choose(s, newKey), true);
      assert.deepEqual(s.talk, [true, false], 'the held key was let go when the choice began, and nothing talked during it');
      assert.deepEqual(s.host.calls, ['register F8', 'unregister F8', `register ${expected[0]}`]);
      assert.deepEqual([...s.host.registered.keys()], expected);
      assert.equal(s.state.pttGlobalRegistered, true);
    });
  }

  test('with the mode off the host is never asked', async () => {
    const s = setup();
    assert.equal(await choose(s, 'F9'), false);
    assert.deepEqual(s.host.calls, []);
  });

  test('the mode switched on during the choice waits for it to end', async () => {
    const s = setup();
    await s.ptt.pauseForKeyChoice();
    s.state.pttCapture = true;
    s.ptt.setEnabled(true);
    await settle();
    assert.deepEqual(s.host.calls, []);
    s.state.pttCapture = false;
    s.state.pttKey = 'F9';
    await s.ptt.syncShortcut();
    assert.deepEqual([...s.host.registered.keys()], ['F9']);
  });

  test('a key the host refused is asked for again once a choice ends', async () => {
    const host = fakeHost({ refuse: ['F8'] });
    const s = setup({ host });
    s.ptt.setEnabled(true);
    await settle();
    await choose(s, null);
    assert.deepEqual(host.calls, ['register F8', 'register F8']);
  });
});

test('push-to-talk, made without a binding it needs or with one of the wrong kind, throws naming exactly that one', () => {
  const full = { state: {}, toast() {}, onTalkChange() {}, onModeChange() {} };
  const cases = withoutEach(full, { extra: [['state', { ...full, state: null }], ['onModeChange', { ...full, onModeChange: true }]] });
  assertNamesMissing(assert, createPushToTalk, 'push-to-talk', cases);
});
