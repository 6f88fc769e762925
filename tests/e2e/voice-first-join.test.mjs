// A user's first voice join in the real page: the preview of the channel names it in the main header,
// and joining asks for the microphone exactly once.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { buildVoiceGuild, openVoicePreview, waitForJoined } from '../support/voice.mjs';
import { startStack, signInPage, serverMissing } from './page-session.mjs';

// Counts every microphone request the page makes, in `window.__microphoneRequests`.
function countMicrophoneRequests() {
  window.__microphoneRequests = 0;
  const devices = navigator.mediaDevices;
  const original = devices.getUserMedia.bind(devices);
  devices.getUserMedia = (constraints) => {
    if (constraints?.audio) window.__microphoneRequests += 1;
    return original(constraints);
  };
}

const header = (page) => page.evaluate(() => [
  document.getElementById('roomTitle').textContent,
  document.getElementById('mainContextLabel').textContent,
  document.querySelector('#mainContextIcon svg')?.getAttribute('data-icon'),
]);

describe('the first voice join', { skip: serverMissing }, () => {
  let stack;
  let setup;
  let page;

  before(async () => {
    stack = await startStack();
    setup = await buildVoiceGuild(stack.server, { count: 1, guildName: 'Чердак', nicknames: ['Вера Первая'] });
    ({ page } = await signInPage(stack, setup.users[0], { initScripts: [countMicrophoneRequests] }));
  });
  after(async () => { await stack?.stop(); });

  test('the preview names its channel in the main header; joining from it asks for the microphone once', async () => {
    await openVoicePreview(page, 'Чердак', 'Эфир');
    assert.deepEqual(await header(page), ['Эфир', 'ПРОСМОТР КАНАЛА', 'headphones']);
    // Signing in asked for the device names already; from here only the join may ask.
    await page.evaluate(() => { window.__microphoneRequests = 0; });
    await page.click('#mrPreviewJoin');
    await waitForJoined(page, setup.open.id);
    assert.equal(await page.evaluate(() => window.__microphoneRequests), 1);
    await page.waitForFunction(() => document.getElementById('mainContextLabel').textContent === 'ГОЛОСОВОЙ КАНАЛ');
    assert.deepEqual(await header(page), ['Чердак / Эфир', 'ГОЛОСОВОЙ КАНАЛ', 'volume']);

    // In a call, the preview of another channel names that one, not the one the user is in.
    await openVoicePreview(page, 'Чердак', 'Штаб');
    assert.deepEqual(await header(page), ['Штаб', 'ПРОСМОТР КАНАЛА', 'headphones']);
  });
});
