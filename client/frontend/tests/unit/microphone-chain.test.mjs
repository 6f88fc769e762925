import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { createMicrophoneRegistry } from '../../audio/microphone-registry.js';
import { createStrongNoiseSuppressionStream } from '../../audio/microphone-gate-stage.js';
import { getMicrophoneStream, microphoneConstraints, currentNoiseSuppressionMode } from '../../audio/microphone-chain.js';
import { NOISE_SUPPRESSION_MODES } from '../../core/preference-values.js';

// A small stand-in for the engine's Web Audio and media objects: enough to see the graph that is
// built and what is released.
class FakeTrack {
  constructor(label = 'track') {
    this.label = label;
    this.stopped = false;
    this.contentHint = '';
  }
  stop() { this.stopped = true; }
}
class FakeStream {
  constructor(tracks = [new FakeTrack()]) { this.tracks = tracks; }
  getTracks() { return this.tracks; }
  getAudioTracks() { return this.tracks; }
}
const param = (value = 0) => ({ value, calls: [], setTargetAtTime(...args) { this.calls.push(args); } });
class FakeNode {
  constructor(kind, fields = {}) {
    Object.assign(this, { kind, outputs: [], disconnected: false }, fields);
  }
  connect(node) { this.outputs.push(node); return node; }
  disconnect() { this.disconnected = true; }
}

function fakeEngine({ worklet = 'ok', destinationTrack = true } = {}) {
  const engine = { contexts: [], timers: new Map(), warnings: [], nextTimer: 1 };
  engine.clock = {
    setInterval: (fn, ms) => { const id = engine.nextTimer++; engine.timers.set(id, { fn, ms }); return id; },
    clearInterval: (id) => engine.timers.delete(id),
    now: () => 0,
  };
  engine.AudioContext = class {
    constructor(options) {
      this.options = options;
      this.state = 'suspended';
      this.currentTime = 0;
      if (worklet !== 'missing') {
        this.audioWorklet = { addModule: async (url) => { if (worklet === 'fails') throw new Error('404'); this.module = url; } };
      }
      engine.contexts.push(this);
    }
    async resume() { this.state = 'running'; }
    async close() { this.state = 'closed'; }
    createMediaStreamSource(stream) { return (this.source = new FakeNode('source', { stream })); }
    createBiquadFilter() { return new FakeNode('biquad', { type: '', frequency: param(), Q: param() }); }
    createDynamicsCompressor() {
      return (this.compressor = new FakeNode('compressor', {
        threshold: param(), knee: param(), ratio: param(), attack: param(), release: param(),
      }));
    }
    createMediaStreamDestination() {
      return (this.destination = new FakeNode('destination', { stream: new FakeStream(destinationTrack ? [new FakeTrack('processed')] : []) }));
    }
    createAnalyser() { return new FakeNode('analyser', { fftSize: 2048, smoothingTimeConstant: 0.8 }); }
    createGain() { return new FakeNode('gain', { gain: param(1) }); }
  };
  engine.AudioWorkletNode = class extends FakeNode {
    constructor(context, name, options) { super('worklet', { name, options }); }
  };
  engine.registry = createMicrophoneRegistry({ clearInterval: engine.clock.clearInterval, logger: { warn() {} } });
  engine.env = {
    registry: engine.registry, AudioContext: engine.AudioContext, AudioWorkletNode: engine.AudioWorkletNode,
    MediaStream: FakeStream, clock: engine.clock, logger: { warn: (...args) => engine.warnings.push(args) },
  };
  return engine;
}

// The chain of node kinds from the source, following first outputs.
function path(node) {
  const kinds = [];
  for (let current = node; current; current = current.outputs[0]) kinds.push(current.kind);
  return kinds;
}

describe('the gate stage', () => {
  test('with the worklet: filters, the gate with the mode\'s options, the compressor, one speech track', async () => {
    const engine = fakeEngine();
    const input = new FakeStream([new FakeTrack('capture')]);
    const output = await createStrongNoiseSuppressionStream(input, NOISE_SUPPRESSION_MODES.extreme.gate, engine.env);
    const [context] = engine.contexts;
    assert.deepEqual([context.options, context.state], [{ latencyHint: 'interactive' }, 'running']);
    assert.equal(context.module, new URL('../../noise-gate-worklet.js', import.meta.url).href);
    assert.deepEqual(path(context.source), ['source', 'biquad', 'biquad', 'worklet', 'compressor', 'destination']);
    const [highpass, lowpass] = [context.source.outputs[0], context.source.outputs[0].outputs[0]];
    assert.deepEqual([highpass.type, highpass.frequency.value, highpass.Q.value], ['highpass', 120, 0.7]);
    assert.deepEqual([lowpass.type, lowpass.frequency.value, lowpass.Q.value], ['lowpass', 5200, 0.7]);
    const gate = lowpass.outputs[0];
    assert.equal(gate.name, 'murmelo-noise-gate');
    assert.deepEqual(gate.options, {
      numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [1],
      processorOptions: {
        openDb: -45, closeDb: -52, holdMs: 260, closedGain: 0.0015, openConfirmMs: 48, lookaheadMs: 56,
        attackMs: 2.5, releaseMs: 55, transientCrest: 5.4, transientRise: 2.4,
      },
    });
    const c = context.compressor;
    assert.deepEqual([c.threshold.value, c.knee.value, c.ratio.value, c.attack.value, c.release.value], [-22, 10, 2.2, 0.004, 0.16]);
    assert.deepEqual(output.getTracks().map((t) => [t.label, t.contentHint]), [['processed', 'speech']]);
    assert.equal(engine.timers.size, 0);

    engine.registry.release(output);
    assert.deepEqual([context.state, gate.disconnected, input.tracks[0].stopped, output.tracks[0].stopped], ['closed', true, true, true]);
  });

  for (const [name, worklet] of [['without worklet support', 'missing'], ['when the worklet fails to load', 'fails']]) {
    test(`${name}: the timer-driven gate takes over, with a warning, and is released with the chain`, async () => {
      const engine = fakeEngine({ worklet });
      const input = new FakeStream();
      const output = await createStrongNoiseSuppressionStream(input, NOISE_SUPPRESSION_MODES.strong.gate, engine.env);
      const [context] = engine.contexts;
      const lowpass = context.source.outputs[0].outputs[0];
      const [analyser, gain] = lowpass.outputs;
      assert.deepEqual([analyser.kind, analyser.fftSize, analyser.smoothingTimeConstant], ['analyser', 1024, 0.15]);
      assert.deepEqual([gain.kind, gain.gain.value, gain.outputs[0].kind], ['gain', 0.025, 'compressor']);
      assert.deepEqual([...engine.timers.values()].map((t) => t.ms), [20]);
      assert.equal(engine.warnings.length, 1);
      engine.registry.release(output);
      assert.deepEqual([engine.timers.size, context.state, input.tracks[0].stopped], [0, 'closed', true]);
    });
  }

  test('failures: no Web Audio, or no processed track (the context is closed)', async () => {
    const engine = fakeEngine({ destinationTrack: false });
    await assert.rejects(createStrongNoiseSuppressionStream(new FakeStream(), NOISE_SUPPRESSION_MODES.strong.gate, { ...engine.env, AudioContext: null }),
      { message: 'Web Audio API недоступен' });
    await assert.rejects(createStrongNoiseSuppressionStream(new FakeStream(), NOISE_SUPPRESSION_MODES.strong.gate, engine.env),
      { message: 'Не удалось создать обработанный аудиотрек' });
    assert.equal(engine.contexts[0].state, 'closed');
  });
});

describe('capture constraints per mode', () => {
  const cases = [
    ['off', 'mic-1', { noiseSuppression: false, autoGainControl: false, deviceId: { exact: 'mic-1' } }],
    ['standard', '', { noiseSuppression: true, autoGainControl: true }],
    ['strong', undefined, { noiseSuppression: true, autoGainControl: false }],
    ['extreme', 'mic-2', { noiseSuppression: true, autoGainControl: false, deviceId: { exact: 'mic-2' } }],
    ['no-such-mode', '', { noiseSuppression: true, autoGainControl: true }],
    [{ toString: () => 'strong' }, '', { noiseSuppression: true, autoGainControl: true }],
  ];
  for (const [modeName, deviceId, expected] of cases) {
    test(`${String(modeName)} ${deviceId ? `on ${deviceId}` : 'on the default input'}`, () => {
      assert.deepEqual(microphoneConstraints(currentNoiseSuppressionMode(modeName), deviceId), {
        audio: { echoCancellation: true, channelCount: 1, sampleRate: 48000, ...expected }, video: false,
      });
    });
  }
});

describe('the whole chain', () => {
  function devices(stream = new FakeStream([new FakeTrack('capture')])) {
    const asked = [];
    return { asked, stream, getUserMedia: async (constraints) => { asked.push(constraints); return stream; } };
  }

  test('standard mode returns the capture itself, marked as speech; releasing it stops the device', async () => {
    const engine = fakeEngine();
    const media = devices();
    const stream = await getMicrophoneStream({ modeName: 'standard', mediaDevices: media, registry: engine.registry, gateEnv: engine.env });
    assert.equal(stream, media.stream);
    assert.equal(stream.tracks[0].contentHint, 'speech');
    assert.equal(engine.contexts.length, 0);
    engine.registry.release(stream);
    assert.equal(media.stream.tracks[0].stopped, true);
  });

  test('strong mode: the source track is found through the chain, and one release takes it all down', async () => {
    const engine = fakeEngine();
    const media = devices();
    const stream = await getMicrophoneStream({ modeName: 'strong', deviceId: 'mic-1', mediaDevices: media, registry: engine.registry, gateEnv: engine.env });
    assert.notEqual(stream, media.stream);
    assert.equal(engine.registry.sourceTrack(stream), media.stream.tracks[0]);
    engine.registry.release(stream);
    assert.deepEqual([media.stream.tracks[0].stopped, engine.contexts[0].state, engine.registry.has(media.stream)], [true, 'closed', false]);
  });

  test('a failing stage releases what was built and passes the error on', async () => {
    const engine = fakeEngine();
    const media = devices();
    let gated = null;
    const neuralStage = async (input) => { gated = input; throw new Error('RNNoise не загрузился'); };
    await assert.rejects(
      getMicrophoneStream({ modeName: 'extreme', mediaDevices: media, registry: engine.registry, gateEnv: engine.env, neuralStage }),
      { message: 'RNNoise не загрузился' },
    );
    assert.deepEqual([gated.tracks[0].stopped, media.stream.tracks[0].stopped, engine.contexts[0].state], [true, true, 'closed']);
  });

  test('without media capture the chain fails with the platform text', async () => {
    const engine = fakeEngine();
    await assert.rejects(getMicrophoneStream({ modeName: 'standard', mediaDevices: {}, registry: engine.registry }),
      { message: 'Этот WebView2 не поддерживает захват микрофона' });
  });
});

describe('the resource registry', () => {
  test('releasing a middle stream takes it and everything upstream, not what is downstream', () => {
    const registry = createMicrophoneRegistry({ clearInterval() {}, logger: { warn() {} } });
    const capture = new FakeStream();
    const gated = new FakeStream();
    const filtered = new FakeStream();
    registry.register(capture, { sourceStream: capture });
    registry.register(gated, { upstreamStream: capture, sourceStream: capture });
    registry.register(filtered, { upstreamStream: gated, sourceStream: capture });
    registry.release(gated);
    assert.deepEqual([filtered, gated, capture].map((s) => s.tracks[0].stopped), [false, true, true]);
    assert.deepEqual([registry.has(filtered), registry.has(gated), registry.has(capture)], [true, false, false]);
  });

  test('a part that fails to release does not keep the rest running', () => {
    const warnings = [];
    const registry = createMicrophoneRegistry({ clearInterval() { throw new Error('gone'); }, logger: { warn: (...a) => warnings.push(a) } });
    const capture = new FakeStream();
    const gated = new FakeStream();
    const context = { state: 'running', close() { throw new Error('busy'); } };
    registry.register(capture, { sourceStream: capture });
    registry.register(gated, { upstreamStream: capture, sourceStream: capture, context, gateTimer: 3 });
    registry.release(gated);
    assert.deepEqual([gated.tracks[0].stopped, capture.tracks[0].stopped, warnings.length], [true, true, 2]);
  });
});
