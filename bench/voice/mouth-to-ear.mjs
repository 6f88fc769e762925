// Mouth-to-ear delay, run on demand:
//   node bench/voice/mouth-to-ear.mjs [--seconds 12] [--modes off,standard,extreme]
// Uses MURMELO_BUILD_DIR like the tests. Two Chromium clients on loopback in one voice channel; the
// talker's fake microphone plays a generated train of short tone bursts. Both pages record with time
// stamps on the shared wall clock: the talker its capture track (the mouth), the listener the
// received stream (the ear). Each burst's delay is the lag that maximises the cross-correlation of
// the two envelopes. Prints median and p95 per noise mode; `off` (no processing at all) is the
// baseline of the same run, and each mode's ratio to it is printed (aim: 60 ms or less in standard).
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { startStack, signInAndJoinVoice } from '../../tests/e2e/page-session.mjs';
import { launchBrowser } from '../../tests/support/browser.mjs';
import { buildVoiceGuild, waitForFlowingAudio } from '../../tests/support/voice.mjs';
import { WAV_RATE, writeWav } from '../../tests/support/wav.mjs';

const { values: opts } = parseArgs({
  options: { seconds: { type: 'string', default: '12' }, modes: { type: 'string', default: 'off,standard,extreme' } },
});
const SECONDS = Math.max(3, Number(opts.seconds) || 12);
const MODES = opts.modes.split(',').filter(Boolean);
const BURST_MS = 90;
const PERIOD_MS = 500;
const MAX_DELAY_MS = 400;
const log = (line) => process.stderr.write(`${line}\n`);

// Bursts long enough to count as speech for the strictest gate, with a sharp onset to time.
function burstTrain(seconds) {
  const samples = new Float32Array(Math.round(seconds * WAV_RATE));
  const period = Math.round((PERIOD_MS / 1000) * WAV_RATE);
  const burst = Math.round((BURST_MS / 1000) * WAV_RATE);
  for (let start = 0; start < samples.length; start += period) {
    for (let i = 0; i < burst && start + i < samples.length; i += 1) {
      const t = i / WAV_RATE;
      samples[start + i] = 0.5 * (Math.sin(2 * Math.PI * 700 * t) + 0.5 * Math.sin(2 * Math.PI * 1400 * t)) / 1.5;
    }
  }
  return samples;
}

// In the page: records a stream in blocks, each with its audio-clock time and its callback's wall time.
function startRecording(source) {
  return page => page.evaluate(async (which) => {
    const { state } = await import('/core/shared.js');
    const { microphoneRegistry } = await import('/audio/voice-microphone.js');
    let stream;
    if (which === 'mouth') stream = new MediaStream([microphoneRegistry.sourceTrack(state.localStream)]);
    else stream = [...state.peers.values()][0].rawVoiceStream;
    const context = new AudioContext({ sampleRate: 48000 });
    await context.resume();
    const input = context.createMediaStreamSource(stream);
    const tap = context.createScriptProcessor(1024, 1, 1);
    const blocks = [];
    // Each block keeps its place on the audio clock and the wall time its callback ran.
    tap.onaudioprocess = (event) => {
      blocks.push({ wall: performance.timeOrigin + performance.now(), audioMs: event.playbackTime * 1000, data: Array.from(event.inputBuffer.getChannelData(0)) });
    };
    input.connect(tap);
    tap.connect(context.destination);
    window.__recording = { context, blocks };
  }, source);
}

async function stopRecording(page) {
  return page.evaluate(async () => {
    const { context, blocks } = window.__recording;
    await context.close();
    window.__recording = null;
    return blocks;
  });
}

// Callbacks run late by a varying amount, the audio clock does not: the audio clock, moved onto the
// wall clock by the median offset of all callbacks, times every sample.
function wallTimes(blocks) {
  const offsets = blocks.map((b) => b.wall - b.audioMs).sort((a, b) => a - b);
  const offset = offsets[Math.floor(offsets.length / 2)];
  return blocks.map((b) => ({ wall: b.audioMs + offset, data: b.data }));
}

// A 1 ms envelope (rectified mean), each point with its wall time.
function envelope(blocks) {
  const step = WAV_RATE / 1000;
  const points = [];
  for (const { wall, data } of wallTimes(blocks)) {
    for (let i = 0; i + step <= data.length; i += step) {
      let sum = 0;
      for (let k = 0; k < step; k += 1) sum += Math.abs(data[i + k]);
      points.push({ wall: wall + (i / WAV_RATE) * 1000, value: sum / step });
    }
  }
  return points;
}

function onsets(points) {
  const peak = Math.max(...points.map((p) => p.value));
  const found = [];
  let quiet = 0;
  for (const [index, point] of points.entries()) {
    if (point.value > peak * 0.3 && quiet >= PERIOD_MS / 3) found.push(index);
    quiet = point.value > peak * 0.3 ? 0 : quiet + 1;
  }
  return found;
}

/** Each burst's lag (ms) with the best normalised correlation of the two envelopes. */
function delays(mouth, ear) {
  const out = [];
  const template = (index) => mouth.slice(Math.max(0, index - 10), index + BURST_MS + 10);
  for (const index of onsets(mouth)) {
    const shape = template(index);
    const startWall = shape[0].wall;
    const first = ear.findIndex((p) => p.wall >= startWall);
    if (first < 0) continue;
    let best = { score: -Infinity, lag: null };
    for (let lag = 0; lag <= MAX_DELAY_MS && first + lag + shape.length < ear.length; lag += 1) {
      let dot = 0;
      let energy = 0;
      for (let k = 0; k < shape.length; k += 1) {
        const v = ear[first + lag + k].value;
        dot += shape[k].value * v;
        energy += v * v;
      }
      const score = energy > 0 ? dot / Math.sqrt(energy) : 0;
      if (score > best.score) best = { score, lag: ear[first + lag].wall - startWall };
    }
    if (best.lag !== null && best.score > 0) out.push(best.lag);
  }
  return out;
}

const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] : Number.NaN;
};

async function setMode(page, mode) {
  await page.evaluate((value) => {
    const select = document.getElementById('noiseSuppressionMode');
    select.value = value;
    select.dispatchEvent(new Event('change', { bubbles: true }));
  }, mode);
  await page.waitForFunction(async (value) => {
    const { state } = await import('/core/shared.js');
    return state.noiseSuppressionMode === value && [...state.peers.values()].every((p) => p.voiceSender?.track === state.localStream.getAudioTracks()[0]);
  }, mode, { timeout: 20000 });
}

const dir = mkdtempSync(path.join(tmpdir(), 'murmelo-mouth-to-ear-'));
const stack = await startStack();
try {
  const wav = writeWav(path.join(dir, 'bursts.wav'), burstTrain(PERIOD_MS / 1000 * 8));
  const setup = await buildVoiceGuild(stack.server, { count: 2, nicknames: ['Говорящий', 'Слушающий'] });
  const talkerBrowser = await launchBrowser({ extraArgs: [`--use-file-for-fake-audio-capture=${wav}`] });
  const pages = [];
  for (const [i, user] of setup.users.entries()) pages.push(await signInAndJoinVoice(stack, i === 0 ? talkerBrowser : stack.browser, user, setup));
  const [talker, listener] = pages;
  await waitForFlowingAudio(listener, 1);
  const results = {};
  for (const mode of MODES) {
    await setMode(talker, mode);
    await new Promise((r) => setTimeout(r, 1500));
    await startRecording('mouth')(talker);
    await startRecording('ear')(listener);
    await new Promise((r) => setTimeout(r, SECONDS * 1000));
    const ear = envelope(await stopRecording(listener));
    const mouth = envelope(await stopRecording(talker));
    const measured = delays(mouth, ear);
    results[mode] = { median: quantile(measured, 0.5), p95: quantile(measured, 0.95), count: measured.length };
    log(`${mode}: ${measured.length} bursts`);
  }
  const base = results.off?.median;
  console.log('Mouth to ear on loopback, two Chromium clients (ms)');
  console.log('mode        bursts   median      p95   ratio to off');
  for (const [mode, r] of Object.entries(results)) {
    const ratio = Number.isFinite(base) && base > 0 ? (r.median / base).toFixed(2) : '—';
    console.log(`${mode.padEnd(10)} ${String(r.count).padStart(7)} ${r.median.toFixed(1).padStart(8)} ${r.p95.toFixed(1).padStart(8)}   ${ratio}`);
  }
} finally {
  await stack.stop();
  rmSync(dir, { recursive: true, force: true });
}
