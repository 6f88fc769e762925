// Web addresses in chat text become links that open in the user's own browser: through the desktop
// host when there is one, else in a new tab that cannot reach back into this page.

import { findLinkRuns, normalizeExternalUrl, trimChatUrlPunctuation } from '../utils/urls.js';
import { hasHostBridge, invokeHost } from '../utils/host.js';

const BAD_LINK = 'Некорректная ссылка';
const OPEN_FAILED = 'Не удалось открыть ссылку';

/**
 * Opens an address outside the page. `toast` shows what went wrong; `win` is the window whose
 * `open` is used without the host. Resolves true when the address was handed on.
 */
export async function openExternalUrl(address, { toast = () => {}, win = globalThis.window } = {}) {
  const url = normalizeExternalUrl(address);
  if (!url) {
    toast(BAD_LINK);
    return false;
  }
  try {
    if (hasHostBridge()) {
      await invokeHost('open_external_url', { url });
    } else {
      // With noopener the call gives null even when the tab opened, so there is nothing to check.
      win.open(url, '_blank', 'noopener,noreferrer');
    }
    return true;
  } catch (error) {
    toast(error?.message || OPEN_FAILED);
    return false;
  }
}

function linkElement(doc, core, url, open) {
  const link = doc.createElement('a');
  link.className = 'chat-link';
  link.href = url;
  link.rel = 'noopener noreferrer';
  link.title = `Открыть в браузере: ${url}`;
  link.textContent = core;
  link.addEventListener('click', (event) => {
    event.preventDefault();
    open(url);
  });
  return link;
}

/**
 * Appends `text` to `container` as text nodes and `a.chat-link` elements; nothing in it is ever read
 * as markup. A click on a link calls `open(address)` instead of navigating.
 */
export function appendLinkifiedChatText(container, text, open) {
  const source = typeof text === 'string' ? text : '';
  const doc = container.ownerDocument;
  let at = 0;
  const appendText = (part) => { if (part) container.append(doc.createTextNode(part)); };
  for (const run of findLinkRuns(source)) {
    appendText(source.slice(at, run.start));
    const { core, suffix } = trimChatUrlPunctuation(run.text);
    const url = normalizeExternalUrl(core);
    if (url) container.append(linkElement(doc, core, url, open));
    else appendText(core);
    appendText(suffix);
    at = run.end;
  }
  appendText(source.slice(at));
}
