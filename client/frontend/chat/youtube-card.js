// The video preview card and its player frame. The frame comes from the privacy-enhanced embedding
// host, sandboxed; the page's security policy admits frames from that host only.

import { FALLBACK_TITLE } from './youtube-titles.js';

export const THUMBNAIL_BASE = 'https://i.ytimg.com/vi/';
export const EMBED_BASE = 'https://www.youtube-nocookie.com/embed/';

function el(doc, tag, className, text) {
  const node = doc.createElement(tag);
  node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function playButton(doc, id) {
  const button = el(doc, 'button', 'mr-youtube-play');
  button.type = 'button';
  button.setAttribute('aria-label', 'Воспроизвести видео YouTube');
  const image = el(doc, 'img', 'mr-youtube-thumb');
  image.alt = '';
  image.setAttribute('loading', 'lazy');
  image.setAttribute('decoding', 'async');
  image.referrerPolicy = 'no-referrer';
  image.addEventListener('error', () => {
    image.hidden = true;
    button.classList.add('mr-thumbnail-missing');
  }, { once: true });
  image.src = `${THUMBNAIL_BASE}${id}/hqdefault.jpg`;
  const glyph = el(doc, 'span', 'mr-youtube-glyph', '▶');
  glyph.setAttribute('aria-hidden', 'true');
  button.append(image, glyph);
  return button;
}

/**
 * The card for `video` ({ id, url }): { card, media, button, title }. `open(url)` opens the address
 * outside the page.
 */
export function buildYouTubeCard(doc, video, open) {
  const card = el(doc, 'div', 'mr-youtube-card');
  const media = el(doc, 'div', 'mr-youtube-media');
  const button = playButton(doc, video.id);
  media.append(button);
  const title = el(doc, 'div', 'mr-youtube-title', FALLBACK_TITLE);
  title.dir = 'auto';
  const source = el(doc, 'a', 'mr-youtube-source', 'Открыть на YouTube ↗');
  source.href = video.url;
  source.title = video.url;
  source.rel = 'noopener noreferrer';
  source.addEventListener('click', (event) => {
    event.preventDefault();
    open(video.url);
  });
  card.append(media, title, source);
  return { card, media, button, title };
}

/** The playing frame for a video id. */
export function buildPlayerFrame(doc, id, title) {
  const frame = el(doc, 'iframe', 'mr-youtube-player');
  frame.title = title || FALLBACK_TITLE;
  frame.setAttribute('allow', 'autoplay; encrypted-media; picture-in-picture; fullscreen');
  frame.setAttribute('allowfullscreen', '');
  frame.setAttribute('referrerpolicy', 'strict-origin-when-cross-origin');
  frame.setAttribute('sandbox', 'allow-scripts allow-same-origin allow-presentation');
  frame.src = `${EMBED_BASE}${encodeURIComponent(id)}?autoplay=1&playsinline=1`;
  return frame;
}
