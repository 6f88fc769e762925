// Push-to-talk through the desktop's global shortcut: with push-to-talk on, a user picks a new talk key in
// the settings window; while another program has the focus, holding that key lets the others hear him
// and letting go silences him again.
import { test, describe, before, after } from 'node:test';
import { spawn } from 'node:child_process';
import { startStack, signInAndJoinVoice, serverMissing } from './page-session.mjs';
import { serverSupports } from '../support/server.mjs';
import { onlyInHost } from '../support/engine.mjs';
import { buildVoiceGuild, waitForFlowingAudio, waitForLevel, waitForParticipants, waitForSilence } from '../support/voice.mjs';

const NAMES = ['Анна Слушает', 'Борис Говорит'];
const skip = serverMissing || (serverSupports('--turn-url') ? false : 'the server has no voice channels yet')
  || onlyInHost('the talk key is held in another program, which only the host hears');

/** An ordinary X client standing for another program in front, with the keyboard focus. */
async function focusAnotherProgram(desktop) {
  const other = spawn('xev', ['-event', 'keyboard', '-name', 'murmelo-other-program'], { env: desktop.env, detached: true, stdio: 'ignore' });
  const id = await desktop.waitFor(async () => (await desktop.x('search', '--name', '^murmelo-other-program$')).stdout.trim().split('\n')[0], 10000, 'the other program');
  await desktop.x('windowfocus', '--sync', id);
  return other;
}

describe('push-to-talk with a key chosen in the settings window', { skip }, () => {
  let stack;
  let other;
  const pages = [];
  before(async () => {
    stack = await startStack();
    const setup = await buildVoiceGuild(stack.server, { count: 2, nicknames: NAMES });
    for (const user of setup.users) pages.push(await signInAndJoinVoice(stack, stack.browser, user, setup));
    for (const page of pages) {
      await waitForParticipants(page, 2);
      await waitForFlowingAudio(page, 1);
    }
  });
  after(async () => {
    if (other) try { process.kill(-other.pid, 'SIGTERM'); } catch { /* gone */ }
    await stack?.stop();
  });

  test('the new key works while another program has the focus', async () => {
    const [anna, boris] = pages;
    await boris.click('#pttBtn');
    await waitForSilence(anna, NAMES[1], 'push-to-talk on, key up');

    await boris.click('#mrRailSettings');
    await boris.waitForSelector('#settingsModal:not([hidden])');
    await boris.click('#pttKeyBtn');
    await boris.keyboard.press('F9');
    await boris.locator('#toast.show', { hasText: 'PTT назначен на F9' }).waitFor();
    await boris.keyboard.press('Escape');
    await boris.waitForSelector('#settingsModal', { state: 'hidden' });

    other = await focusAnotherProgram(stack.browser.desktop);
    const desktop = stack.browser.desktop;
    await desktop.x('keydown', 'F9');
    await waitForLevel(anna, NAMES[1], (level) => level > 0.02, 'the new key held in another program');
    await desktop.x('keyup', 'F9');
    await waitForSilence(anna, NAMES[1], 'the new key let go');
    // The old key no longer talks.
    await desktop.x('keydown', 'F8');
    await waitForSilence(anna, NAMES[1], 'the old key held');
    await desktop.x('keyup', 'F8');
  });
});
