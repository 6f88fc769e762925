// What a user does outside the page's own input, in either engine: in the host the keys go through the
// X server (where the host's global shortcuts hear them, as they hear a real key) and the clipboard is
// the desktop's; in Chromium both are the page's.
import { execFile } from 'node:child_process';
import { inHostEngine } from './engine.mjs';
import { desktopOfPage } from './host-browser.mjs';

/** Presses (`down`) or lets go of (`up`) a key, with a key name both Playwright and xdotool know (F1–F12). */
export async function keyboardKey(page, key, action) {
  if (!inHostEngine) {
    await (action === 'down' ? page.keyboard.down(key) : page.keyboard.up(key));
    return;
  }
  const result = await desktopOfPage(page).x(action === 'down' ? 'keydown' : 'keyup', key);
  if (result.code !== 0) throw new Error(`xdotool ${action} ${key}: ${result.stderr}`);
}

/** The text on the clipboard a page copied to. */
export function clipboardText(page) {
  if (!inHostEngine) return page.evaluate(() => navigator.clipboard.readText());
  const { env } = desktopOfPage(page);
  return new Promise((resolve, reject) => {
    execFile('xclip', ['-o', '-selection', 'clipboard'], { env, timeout: 5000 }, (error, stdout) => (error ? reject(error) : resolve(stdout)));
  });
}
