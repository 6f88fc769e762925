// Voice as it sounds, between real pages: three users in one channel, each fake microphone playing a
// generated WAV. Анна talks in bursts, Борис and Вера talk without pause (one browser per distinct file,
// since the file is a flag of the whole browser).
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startStack, signInAndJoinVoice, serverMissing } from './page-session.mjs';
import { serverSupports } from '../support/server.mjs';
import { launchBrowser } from '../support/browser.mjs';
import { keyboardKey } from '../support/user-input.mjs';
import { onlyInChromium } from '../support/engine.mjs';
import { buildVoiceGuild, inboundLevels, waitForFlowingAudio, waitForLevel, waitForParticipants } from '../support/voice.mjs';
import { speechPattern, writeWav } from '../support/wav.mjs';

const NAMES = ['Анна Пауза', 'Борис Басов', 'Вера Вокал'];
const voiceServer = serverMissing || (serverSupports('--turn-url') ? false : 'the server has no voice channels yet');

/** Playback facts of every remote participant on `page`: element volume and muting, boosted gain. */
function playbackOf(page) {
  return page.evaluate(async () => {
    const { state } = await import('/core/shared.js');
    return Object.fromEntries([...state.peers.values()].map((peer) => [peer.name, {
      volume: peer.audio?.volume ?? null,
      muted: peer.audio?.muted ?? null,
      gain: peer.voiceGain ? peer.voiceGain.gain.value : null,
    }]));
  });
}

const cardOf = (page, name) => page.locator('#participants .participant', { hasText: name });
const speaking = (page, name) => cardOf(page, name).evaluate((card) => card.classList.contains('speaking'));

describe('voice audio between three users', { skip: voiceServer }, () => {
  let stack;
  let setup;
  let dir;
  const pages = [];
  before(async () => {
    dir = mkdtempSync(path.join(tmpdir(), 'murmelo-voice-audio-'));
    const bursts = writeWav(path.join(dir, 'bursts.wav'), speechPattern({ talkSeconds: 2.5, silenceSeconds: 2.5, amplitude: 0.8 }));
    const steady = writeWav(path.join(dir, 'steady.wav'), speechPattern({ talkSeconds: 5, amplitude: 0.8 }));
    stack = await startStack();
    setup = await buildVoiceGuild(stack.server, { count: 3, nicknames: NAMES });
    const browsers = [
      await launchBrowser({ extraArgs: [`--use-file-for-fake-audio-capture=${bursts}`], pageServer: stack.pageServer }),
      await launchBrowser({ extraArgs: [`--use-file-for-fake-audio-capture=${steady}`], pageServer: stack.pageServer }),
    ];
    for (const [i, user] of setup.users.entries()) pages.push(await signInAndJoinVoice(stack, browsers[i === 0 ? 0 : 1], user, setup));
    for (const page of pages) {
      await waitForParticipants(page, 3);
      await waitForFlowingAudio(page, 2);
    }
  });
  after(async () => {
    await stack?.stop();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  test('the speaking mark follows the talker on the other client: on while she talks, off in her pauses', {
    skip: onlyInChromium("Chromium 102's audio processing ducks a steady generated voice for moments, so its mark is not steady"),
  }, async () => {
    const [, boris] = pages;
    await boris.waitForFunction((name) => [...document.querySelectorAll('#participants .participant')]
      .some((card) => card.textContent.includes(name) && card.classList.contains('speaking')), NAMES[0], { timeout: 20000 });
    await boris.waitForFunction((name) => [...document.querySelectorAll('#participants .participant')]
      .some((card) => card.textContent.includes(name) && !card.classList.contains('speaking')), NAMES[0], { timeout: 20000 });
    await boris.waitForFunction((name) => [...document.querySelectorAll('#participants .participant')]
      .some((card) => card.textContent.includes(name) && card.classList.contains('speaking')), NAMES[2], { timeout: 10000 });
    const marks = [];
    for (let i = 0; i < 8; i += 1) {
      marks.push(await speaking(boris, NAMES[2]));
      await boris.waitForTimeout(150); // sampled over real time: the talk itself runs in it
    }
    assert.ok(marks.filter(Boolean).length >= 6, `a steady talker stays marked: ${marks}`);
  });

  test('mute stops the level the others receive and unmute brings it back; the button says so', async () => {
    const [anna, boris] = pages;
    await waitForLevel(anna, NAMES[1], (level) => level > 0.02, 'before muting');
    await boris.click('#muteBtn');
    assert.equal(await boris.textContent('#muteText'), 'Микрофон выкл.');
    assert.equal(await boris.getAttribute('#muteBtn', 'aria-label'), 'Включить микрофон');
    await waitForLevel(anna, NAMES[1], (level) => level < 0.001, 'after muting');
    await waitForLevel(anna, NAMES[2], (level) => level > 0.01, 'the other talker is still heard');
    await boris.waitForFunction(() => !document.querySelector('#participants .participant')?.classList.contains('speaking'));
    await boris.click('#muteBtn');
    await waitForLevel(anna, NAMES[1], (level) => level > 0.02, 'after unmuting');
  });

  test('push-to-talk: the others hear him only while his key is held', async () => {
    const [anna, boris] = pages;
    await boris.click('#pttBtn');
    assert.equal(await boris.textContent('#pttText'), 'PTT вкл.');
    assert.equal(await boris.textContent('#muteText'), 'Управляет PTT');
    await waitForLevel(anna, NAMES[1], (level) => level < 0.001, 'push-to-talk on, key up');
    await boris.evaluate(() => document.activeElement?.blur());
    await keyboardKey(boris, 'F8', 'down');
    await waitForLevel(anna, NAMES[1], (level) => level > 0.02, 'key held');
    await keyboardKey(boris, 'F8', 'up');
    await waitForLevel(anna, NAMES[1], (level) => level < 0.001, 'key let go');
    await boris.click('#pttBtn');
    await waitForLevel(anna, NAMES[1], (level) => level > 0.02, 'push-to-talk off');
  });

  test('deafen silences every voice locally and leaves the microphone on; undeafen restores it', async () => {
    const [anna, boris] = pages;
    await anna.click('#deafenBtn');
    assert.equal(await anna.textContent('#deafenText'), 'Звук выкл.');
    const deaf = await playbackOf(anna);
    assert.deepEqual(Object.values(deaf).map((p) => p.muted), [true, true]);
    assert.ok((await inboundLevels(boris))[NAMES[0]] !== undefined);
    await waitForLevel(boris, NAMES[0], (level) => level > 0.02, 'a deafened talker is still heard', 20000);
    await anna.click('#deafenBtn');
    assert.deepEqual(Object.values(await playbackOf(anna)).map((p) => p.muted), [false, false]);
  });

  test('a volume of 0 silences that user only, 200 % boosts through the gain, and both are kept per user', async () => {
    const anna = pages[0];
    const setSlider = (name, value) => cardOf(anna, name).locator('.peer-volume').evaluate((range, v) => {
      range.value = v;
      range.dispatchEvent(new Event('input', { bubbles: true }));
    }, value);
    await setSlider(NAMES[1], '0');
    await setSlider(NAMES[2], '2');
    await anna.waitForFunction(async () => {
      const { state } = await import('/core/shared.js');
      return [...state.peers.values()].some((peer) => peer.voiceGain);
    });
    const playback = await playbackOf(anna);
    assert.deepEqual(playback[NAMES[1]], { volume: 0, muted: false, gain: null });
    assert.deepEqual(playback[NAMES[2]], { volume: 0, muted: false, gain: 2 });
    assert.equal(await cardOf(anna, NAMES[2]).locator('.peer-volume-value').textContent(), '200%');
    const stored = await anna.evaluate(() => JSON.parse(localStorage.getItem('murmeloVoiceVolumes')));
    assert.deepEqual(stored, { [setup.users[1].user.id]: 0, [setup.users[2].user.id]: 2 });
    await setSlider(NAMES[1], '1');
    await setSlider(NAMES[2], '1');
  });

  test('switching the noise mode rebuilds the chain on the same connection, and the others still hear', async () => {
    const [anna, boris] = pages;
    const before = await boris.evaluate(async () => {
      const { state } = await import('/core/shared.js');
      return { track: state.localStream.getAudioTracks()[0].id, offers: window.__voicePeers.length };
    });
    await boris.evaluate(() => {
      const select = document.getElementById('noiseSuppressionMode');
      select.value = 'strong';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await boris.locator('#toast.show', { hasText: 'Сильное: WebRTC + шумовой порог' }).waitFor({ timeout: 15000 });
    const after = await boris.evaluate(async () => {
      const { state } = await import('/core/shared.js');
      const senders = [...state.peers.values()].map((peer) => peer.voiceSender?.track?.id);
      return { track: state.localStream.getAudioTracks()[0].id, senders, offers: window.__voicePeers.length, mode: state.noiseSuppressionMode };
    });
    assert.notEqual(after.track, before.track);
    assert.deepEqual(after.senders, [after.track, after.track]);
    assert.equal(after.offers, before.offers, 'no new connection');
    assert.equal(after.mode, 'strong');
    await waitForLevel(anna, NAMES[1], (level) => level > 0.02, 'after the mode change');
    const stored = await boris.evaluate(() => JSON.parse(localStorage.getItem('murmeloSettings')).noiseSuppressionMode);
    assert.equal(stored, 'strong');
  });
});
