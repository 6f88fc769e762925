// Video links in chat: recognising a video address, and the preview card that shows the video's
// still and title and plays it in a sandboxed frame, one video at a time.

import { trimChatUrlPunctuation } from './utils/urls.js';
import { buildPlayerFrame, buildYouTubeCard } from './chat/youtube-card.js';
import { createTitleCache } from './chat/youtube-titles.js';
import { createCardWatch } from './chat/youtube-watch.js';

export const YOUTUBE_SHORT_HOST = 'youtu.be';
export const YOUTUBE_MAIN_HOSTS = Object.freeze(['youtube.com', 'www.youtube.com']);

const VIDEO_ID = /^[A-Za-z0-9_-]{11}$/;
const SHORT_PATH = /^\/([A-Za-z0-9_-]{11})\/?$/;
const SHORTS_PATH = /^\/shorts\/([A-Za-z0-9_-]{11})\/?$/;
// Runs that may hold a video address; the same stop characters as links in chat text.
const HTTPS_RUN = /https:\/\/[^\s<>"']*/gi;

function videoIdOf(url) {
  if (url.hostname === YOUTUBE_SHORT_HOST) return SHORT_PATH.exec(url.pathname)?.[1] || '';
  if (!YOUTUBE_MAIN_HOSTS.includes(url.hostname)) return '';
  if (url.pathname === '/watch') {
    const values = url.searchParams.getAll('v');
    return values.length === 1 && VIDEO_ID.test(values[0]) ? values[0] : '';
  }
  return SHORTS_PATH.exec(url.pathname)?.[1] || '';
}

/** { id, url } for an https address of a video on the service's public hosts, else null. */
export function parseYouTubeUrl(address) {
  const text = typeof address === 'string' ? address.trim() : '';
  // The parser drops a default port; any port or user name written in the address refuses it.
  const authority = /^https:\/\/([^/?#]*)/i.exec(text)?.[1];
  if (authority === undefined || /[:@]/.test(authority)) return null;
  let url;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  if (url.protocol !== 'https:' || url.username || url.password || url.port) return null;
  const id = videoIdOf(url);
  return id ? { id, url: url.href } : null;
}

/**
 * The first video address in a message text: { id, url, alone }, `alone` telling whether the trimmed
 * text is that address and nothing else; null without one.
 */
export function findYouTubeVideo(text) {
  const source = typeof text === 'string' ? text : '';
  for (const match of source.matchAll(HTTPS_RUN)) {
    const { core } = trimChatUrlPunctuation(match[0]);
    const video = parseYouTubeUrl(core);
    if (video) return { ...video, alone: source.trim() === core };
  }
  return null;
}

// Cards belong where replies do: the same rule, kept in one place.
export { isOrdinaryChat as isOrdinaryConversation } from './chat/reply-model.js';

function contextKey(state) {
  const chat = state?.activeChat || {};
  return JSON.stringify([Number(state?.account?.id) || 0, state?.contentView || '', chat.kind || '', Number(chat.id) || 0]);
}

/** One set of cards: the title cache, the one playing card, and the context it plays in. */
export function createYouTubePreviews({ titles = createTitleCache(), watch = createCardWatch() } = {}) {
  let playing = null;
  let context = null;

  function stop() {
    if (!playing) return;
    // Putting the preview back removes the frame, which ends its playback.
    playing.media.replaceChildren(playing.button);
    playing = null;
  }

  function play(parts, id) {
    stop();
    const frame = buildPlayerFrame(parts.card.ownerDocument, id, parts.title.textContent);
    parts.media.replaceChildren(frame);
    playing = parts;
  }

  /**
   * Adds the card of the message's first video address to `body`; when the message is that address
   * alone, its text block goes (the card carries the link). Returns the card, or null.
   */
  function appendYouTubePreview(body, textBlock, record, request, open) {
    const video = findYouTubeVideo(record?.text);
    if (!video || !body) return null;
    if (video.alone) textBlock?.remove();
    const parts = buildYouTubeCard(body.ownerDocument, video, open);
    parts.button.addEventListener('click', () => play(parts, video.id));
    body.append(parts.card);
    watch.watch(parts.card, {
      onSeen: () => titles.lookup(video.id, request).then((title) => { parts.title.textContent = title; }),
      onLeave: () => { if (playing === parts) playing = null; },
    });
    return parts.card;
  }

  /** Called on every view change and on sign-out: a changed context ends the playing video. */
  function syncYouTubeContext(state) {
    const key = contextKey(state);
    if (key !== context) stop();
    context = key;
  }

  return { appendYouTubePreview, syncYouTubeContext, get playingCard() { return playing?.card || null; } };
}

const pagePreviews = createYouTubePreviews();

export const appendYouTubePreview = pagePreviews.appendYouTubePreview;
export const syncYouTubeContext = pagePreviews.syncYouTubeContext;
