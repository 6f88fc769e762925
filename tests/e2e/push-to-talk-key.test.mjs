// Choosing the push-to-talk key in the settings window of the real page, in a call, with a stand-in for
// the desktop host's bridge that records what the page asks of its global shortcuts. Whatever ends the
// choice, the host must again hold the current key, or push-to-talk works only while the window has
// the focus.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { buildVoiceGuild, openVoicePreview, waitForJoined } from '../support/voice.mjs';
import { startStack, signInPage, serverMissing } from './page-session.mjs';
import { onlyInChromium } from '../support/engine.mjs';

// The bridge as the host injects it, with `globalShortcut` as the host's shim shapes it: the handler
// hears { shortcut, state }. Every call is kept in `window.__shortcutCalls`; `window.__pressShortcut`
// plays the host delivering a key event.
function fakeHostWithShortcuts() {
  const calls = [];
  const handlers = new Map();
  window.__shortcutCalls = calls;
  window.__pressShortcut = (shortcut, state) => handlers.get(shortcut)?.(Object.freeze({ shortcut, state }));
  const globalShortcut = Object.freeze({
    register(shortcut, handler) {
      calls.push(`register ${shortcut}`);
      handlers.set(String(shortcut), handler);
      return Promise.resolve(null);
    },
    unregister(shortcut) {
      calls.push(`unregister ${shortcut}`);
      handlers.delete(String(shortcut));
      return Promise.resolve(null);
    },
    isRegistered: (shortcut) => Promise.resolve(handlers.has(String(shortcut))),
  });
  window.murmeloHost = Object.freeze({
    invoke: () => Promise.resolve(null),
    appVersion: () => Promise.resolve('0.0.0-test'),
    Channel: class Channel {
      constructor(onMessage) { this.onmessage = onMessage; }
    },
    globalShortcut,
  });
}

const shortcutCalls = (page) => page.evaluate(() => window.__shortcutCalls.splice(0));
const micLabel = (page) => page.getAttribute('#muteBtn', 'aria-label');

async function openKeyChoice(page) {
  if (!(await page.isVisible('#settingsModal'))) {
    await page.click('#mrRailSettings');
    await page.waitForSelector('#settingsModal:not([hidden])');
  }
  await page.click('#pttKeyBtn');
  assert.equal(await page.textContent('#pttKeyBtn'), 'Нажми новую клавишу…');
}

describe('the push-to-talk key chosen in the settings window', {
  skip: serverMissing || onlyInChromium('a recording stand-in replaces the bridge; push-to-talk-global covers the real one'),
}, () => {
  let stack;
  let page;

  before(async () => {
    stack = await startStack();
    const setup = await buildVoiceGuild(stack.server, { count: 1, guildName: 'Рация', nicknames: ['Пётр Тангента'] });
    ({ page } = await signInPage(stack, setup.users[0], { initScripts: [fakeHostWithShortcuts] }));
    await openVoicePreview(page, 'Рация', 'Эфир');
    await page.click('#mrPreviewJoin');
    await waitForJoined(page, setup.open.id);
    await page.click('#pttBtn');
    await page.waitForFunction(() => window.__shortcutCalls.includes('register F8'));
    assert.deepEqual(await shortcutCalls(page), ['register F8']);
  });
  after(async () => { await stack?.stop(); });

  const endings = [
    // name, how the choice ends, the key the host must hold afterwards
    ['a new key is registered in place of the old one', (p) => p.keyboard.press('Control+Shift+K'), 'Control+Shift+K'],
    ['Escape registers the kept key again', (p) => p.keyboard.press('Escape'), 'Control+Shift+K'],
    ['closing the window mid-choice registers the kept key again', (p) => p.click('#closeSettingsBtn'), 'Control+Shift+K'],
  ];
  let held = 'F8';
  for (const [name, end, expected] of endings) {
    test(name, async () => {
      await openKeyChoice(page);
      await page.waitForFunction(() => window.__shortcutCalls.length > 0);
      assert.deepEqual(await shortcutCalls(page), [`unregister ${held}`], 'the old key rests while a new one is chosen');
      await end(page);
      await page.waitForFunction(() => window.__shortcutCalls.length > 0);
      assert.deepEqual(await shortcutCalls(page), [`register ${expected}`]);
      held = expected;

      // The host's key event reaches the call: the microphone opens while it is held.
      await page.evaluate((key) => window.__pressShortcut(key, 'Pressed'), expected);
      assert.equal(await micLabel(page), 'Микрофон активен по Push-to-Talk');
      await page.evaluate((key) => window.__pressShortcut(key, 'Released'), expected);
      assert.equal(await micLabel(page), 'Микрофон выключен до нажатия Push-to-Talk');
    });
  }

  test('with push-to-talk off, a choice asks nothing of the host', async () => {
    assert.equal(await page.isVisible('#settingsModal'), false);
    await page.click('#pttBtn');
    await page.waitForFunction(() => window.__shortcutCalls.length > 0);
    assert.deepEqual(await shortcutCalls(page), [`unregister ${held}`]);
    await openKeyChoice(page);
    await page.keyboard.press('F9');
    assert.equal(await page.textContent('#pttKeyBtn'), 'Клавиша: F9');
    await page.click('#closeSettingsBtn');
    await page.click('#pttBtn');
    await page.waitForFunction(() => window.__shortcutCalls.length > 0);
    assert.deepEqual(await shortcutCalls(page), ['register F9'], 'switched on again, the new key is the one registered');
  });
});
