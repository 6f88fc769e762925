// Three users of one guild in one voice channel, each in a browser context of its own with fake
// microphones: they join by clicking, see each other, hear each other (read through getStats), one
// leaves, a protected channel refuses a wrong password, and a server restart brings all back.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startStack, signInPage, serverMissing } from './page-session.mjs';
import { serverSupports } from '../support/server.mjs';
import {
  CHANNEL_PASSWORD, buildVoiceGuild, peerConnectionSpy, waitForFlowingAudio, participantNames, waitForParticipants,
  joinByClick, openVoicePreview, waitForJoined, voiceStats,
} from '../support/voice.mjs';

const toast = (page, text) => page.locator('#toast.show', { hasText: text }).waitFor({ timeout: 15000 });
const NAMES = ['Анна Эфирная', 'Борис Басов', 'Вера Вокал'];
const voiceServer = serverMissing || (serverSupports('--turn-url') ? false : 'the server has no voice channels yet');

describe('voice channel between three users', { skip: voiceServer }, () => {
  let stack;
  let setup;
  let clients;
  before(async () => {
    stack = await startStack();
    setup = await buildVoiceGuild(stack.server, { count: 3, nicknames: NAMES });
    clients = [];
    for (const user of setup.users) {
      clients.push(await signInPage(stack, user, { initScripts: [peerConnectionSpy()] }));
    }
  });
  after(async () => { await stack?.stop(); });

  test('each joins the open channel by clicking it, and every client lists all three', async () => {
    for (const { page } of clients) {
      await openVoicePreview(page, 'Кухня', 'Эфир');
      assert.equal(await page.textContent('#mrPreviewJoin'), 'Подключиться к голосу');
      await page.click('#mrPreviewJoin');
      await waitForJoined(page, setup.open.id);
    }
    for (const [i, { page }] of clients.entries()) {
      await waitForParticipants(page, 3);
      const names = await participantNames(page);
      assert.equal(names[0], `${NAMES[i]} (ты)`);
      assert.deepEqual([...names].sort(), [...NAMES.filter((_, j) => j !== i), `${NAMES[i]} (ты)`].sort());
    }
  });

  test('audio flows: every peer connection is connected and receives audio on every client', async () => {
    for (const { page } of clients) await waitForFlowingAudio(page, 2);
  });

  test('one leaves; the others list two and the leaver is idle with its microphone released', async () => {
    const leaver = clients[2].page;
    await leaver.click('#leaveVoiceBtn');
    await toast(leaver, 'Ты вышел из голосового канала');
    for (const { page } of clients.slice(0, 2)) {
      await waitForParticipants(page, 2);
      assert.ok(!(await participantNames(page)).includes(NAMES[2]));
      await waitForFlowingAudio(page, 1);
    }
    assert.equal(await leaver.textContent('#participants'), '🎧Выбери голосовой канал слева.');
    assert.deepEqual(await voiceStats(leaver), []);
    const live = await leaver.evaluate(async () => (await import('/core/shared.js')).state.localStream);
    assert.equal(live, null);
  });

  test('a protected channel asks for its password and refuses a wrong one; the right one lets in', async () => {
    const page = clients[2].page;
    await openVoicePreview(page, 'Кухня', 'Штаб');
    assert.equal(await page.textContent('.mr-preview-hint'), 'Для подключения потребуется пароль канала.');
    await page.click('#mrPreviewJoin');
    await page.waitForSelector('#voiceChannelPasswordModal:not([hidden])');
    assert.equal(await page.textContent('#voiceChannelPasswordHeading'), 'Войти в Штаб');
    await page.waitForFunction(() => document.activeElement?.id === 'voiceChannelPasswordInput');
    await page.keyboard.press('Enter');
    await toast(page, 'Введи пароль канала');
    await page.keyboard.type('не тот пароль');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => !document.getElementById('voiceChannelPasswordModal').hidden
      && document.getElementById('voiceChannelPasswordInput').placeholder === 'Неверный пароль — попробуй ещё раз');
    assert.equal(await page.evaluate(async () => (await import('/core/shared.js')).state.activeVoiceChannel), null);
    await page.fill('#voiceChannelPasswordInput', CHANNEL_PASSWORD);
    await page.click('#confirmVoiceChannelPasswordBtn');
    await waitForJoined(page, setup.locked.id);
    await waitForParticipants(page, 1);
    // Back to the open channel for the restart: a protected one is never re-entered by itself.
    await joinByClick(page, 'Кухня', 'Эфир');
    await waitForJoined(page, setup.open.id);
    for (const { page: each } of clients) await waitForParticipants(each, 3);
  });

  test('after a server restart every client comes back into the channel by itself and audio flows again', async () => {
    await stack.server.restart();
    for (const { page } of clients) {
      await page.waitForSelector('#connectionStatus.online', { state: 'attached', timeout: 30000 });
      await waitForJoined(page, setup.open.id, 30000);
    }
    for (const { page } of clients) {
      await waitForParticipants(page, 3, 30000);
      await waitForFlowingAudio(page, 2);
    }
  });
});
