// The noise gate and the microphone chain in the real engine: the worklet module loads from the page's
// origin and gates as it does offline, and a processed chain from the (fake) microphone is released
// down to the device in one call.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPageServer } from '../support/page-server.mjs';
import { launchBrowser, newContextPage, closeAll } from '../support/browser.mjs';

let server;
let page;
let consoleErrors;

before(async () => {
  server = await startPageServer();
  const browser = await launchBrowser();
  ({ page, consoleErrors } = await newContextPage(browser));
  // Any document of the page's origin will do; the modules are imported by the tests.
  await page.goto(`${server.url}/version.js`);
});

after(async () => {
  await closeAll();
  await server?.close();
});

test('extreme mode: the worklet holds back a tone for the confirmation and plays its onset from the look-ahead', async () => {
  const levels = await page.evaluate(async () => {
    const { noiseGateProcessorOptions } = await import('/audio/noise-gate-options.js');
    const { NOISE_SUPPRESSION_MODES } = await import('/core/preference-values.js');
    const context = new OfflineAudioContext(1, 48000, 48000);
    await context.audioWorklet.addModule('/noise-gate-worklet.js');
    const gate = new AudioWorkletNode(context, 'murmelo-noise-gate', {
      numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [1],
      processorOptions: noiseGateProcessorOptions(NOISE_SUPPRESSION_MODES.extreme.gate),
    });
    const tone = context.createOscillator();
    tone.frequency.value = 1000;
    const level = context.createGain();
    level.gain.value = Math.SQRT2 * 10 ** (-30 / 20);
    tone.connect(level).connect(gate).connect(context.destination);
    tone.start(0.2);
    const samples = (await context.startRendering()).getChannelData(0);
    const rms = (from, to) => {
      let sum = 0;
      for (let i = Math.round(from * 48000); i < Math.round(to * 48000); i += 1) sum += samples[i] ** 2;
      return Math.sqrt(sum / Math.round((to - from) * 48000));
    };
    return { beforeOnset: rms(0.2, 0.255), onset: rms(0.257, 0.277), later: rms(0.5, 0.9) };
  });
  const input = 10 ** (-30 / 20);
  assert.ok(levels.beforeOnset < input * 0.01, `the delayed output is still quiet before the onset: ${levels.beforeOnset}`);
  assert.ok(levels.onset > input * 0.95, `the onset comes out at full level: ${levels.onset}`);
  assert.ok(Math.abs(levels.later - input) < input * 0.02, `steady tone passes unchanged: ${levels.later}`);
});

test('strong mode: a processed chain from the microphone, released down to the device in one call', async () => {
  const result = await page.evaluate(async () => {
    const { getMicrophoneStream } = await import('/audio/microphone-chain.js');
    const { createMicrophoneRegistry } = await import('/audio/microphone-registry.js');
    const registry = createMicrophoneRegistry();
    const warnings = [];
    const stream = await getMicrophoneStream({
      modeName: 'strong', mediaDevices: navigator.mediaDevices, registry, gateEnv: { logger: { warn: (...a) => warnings.push(a.join(' ')) } },
    });
    const source = registry.sourceTrack(stream);
    const processed = stream.getAudioTracks()[0];
    const seen = [processed.contentHint, processed.readyState, source !== processed, source.readyState, source.contentHint];
    registry.release(stream);
    return { seen, after: [processed.readyState, source.readyState], warnings };
  });
  assert.deepEqual(result.seen, ['speech', 'live', true, 'live', 'speech']);
  assert.deepEqual(result.after, ['ended', 'ended']);
  assert.deepEqual(result.warnings, [], 'the worklet loaded: no fallback to the timer-driven gate');
  // The document has no icon; anything else logged as an error is a fault.
  assert.deepEqual(consoleErrors.filter((text) => !/favicon|Failed to load resource/.test(text)), []);
});
