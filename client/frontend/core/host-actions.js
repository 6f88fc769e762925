// Page-side callers of the desktop host's link and sound-settings commands.
// The host bridge is optional: in an ordinary browser each caller falls back.

const LINK_INVALID = 'Некорректная ссылка';
const LINK_FAILED = 'Не удалось открыть ссылку';
const SOUND_SETTINGS_OPENED = 'Во вкладке «Связь» выбери «Действие не требуется»';
const SOUND_SETTINGS_FAILED = 'Не удалось открыть настройки звука Windows';

// The host's bridge when this page runs inside the desktop host, else null.
export function hostBridge(win = globalThis.window) {
  const host = win?.murmeloHost;
  return host && typeof host.invoke === 'function' ? host : null;
}

// The bridge rejects with plain text; anything else is reduced to its message.
function failureText(error) {
  if (typeof error === 'string') return error;
  return typeof error?.message === 'string' ? error.message : '';
}

/**
 * @param {object} bindings
 * @param {(text: string) => void} bindings.toast
 * @param {(address: string) => string} [bindings.normalizeUrl] gives a normalised http(s) address or ''
 * @param {Window} [bindings.win]
 * @param {Pick<Console, 'warn'>} [bindings.logger]
 */
export function createHostActions({ toast, normalizeUrl = (address) => String(address ?? '').trim(), win = globalThis.window, logger = console }) {
  // Opens an address in the user's browser. Resolves true when it was handed on.
  async function openExternalUrl(address) {
    const url = normalizeUrl(address);
    if (!url) {
      toast(LINK_INVALID);
      return false;
    }
    try {
      const host = hostBridge(win);
      if (host) {
        await host.invoke('open_external_url', { url });
      } else {
        win.open(url, '_blank', 'noopener,noreferrer');
      }
      return true;
    } catch (error) {
      toast(failureText(error) || LINK_FAILED);
      return false;
    }
  }

  // Click handler of the sound-settings button in the settings window.
  async function openSoundSettings() {
    try {
      const host = hostBridge(win);
      if (!host) throw new Error('desktop host is not available');
      await host.invoke('open_windows_communications', {});
      toast(SOUND_SETTINGS_OPENED);
      return true;
    } catch (error) {
      logger.warn('open_windows_communications failed:', error);
      toast(SOUND_SETTINGS_FAILED);
      return false;
    }
  }

  return { openExternalUrl, openSoundSettings };
}
