// Video links: which addresses are videos, the card a message gets, the title looked up once per id
// and only for cards that were seen, one playing frame at a time, and cards that leave the document.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { flushMicrotasks } from './page-fixture.mjs';
import {
  parseYouTubeUrl, findYouTubeVideo, isOrdinaryConversation, createYouTubePreviews,
} from '../../youtube-preview.js';
import { createTitleCache } from '../../chat/youtube-titles.js';

const ID = 'dQw4w9WgXcQ';
const OTHER = 'aB3_-xY9zZ0';

describe('video addresses', () => {
  const cases = [
    [`https://youtu.be/${ID}`, ID],
    [`https://youtu.be/${ID}/`, ID],
    [`HTTPS://YOUTU.BE/${ID}`, ID],
    [`https://www.youtube.com/watch?v=${ID}&t=10`, ID],
    [`https://youtube.com/shorts/${ID}/`, ID],
    [`https://youtu.be/${ID}/more`, null],
    [`https://youtube.com/watch?v=${ID}&v=${OTHER}`, null],
    [`https://youtube.com/watch?list=x`, null],
    [`http://youtu.be/${ID}`, null],
    [`https://youtu.be:443/${ID}`, null],
    [`https://youtu.be:8443/${ID}`, null],
    [`https://someone@youtu.be/${ID}`, null],
    [`https://m.youtube.com/watch?v=${ID}`, null],
    [`https://youtube.com.site.test/watch?v=${ID}`, null],
    [`https://www.youtube.com/embed/${ID}`, null],
    [`https://www.youtube.com/shorts/${ID}/x`, null],
    ['https://youtu.be/dQw4w9WgXc', null],
    ['https://youtu.be/dQw4w9WgXcQQ', null],
    ['https://youtu.be/dQw4w9WgX!Q', null],
    ['', null],
  ];
  for (const [address, id] of cases) {
    test(`${JSON.stringify(address)} -> ${id}`, () => {
      assert.equal(parseYouTubeUrl(address)?.id ?? null, id);
    });
  }

  test('the normalised address comes with the id', () => {
    assert.deepEqual(parseYouTubeUrl(`HTTPS://WWW.YouTube.com/watch?v=${ID}`), { id: ID, url: `https://www.youtube.com/watch?v=${ID}` });
  });

  test('the first video of a message, and whether it stands alone', () => {
    const cases = [
      [`  https://youtu.be/${ID}\n`, { id: ID, alone: true }],
      [`смотри (https://youtu.be/${ID}).`, { id: ID, alone: false }],
      [`https://youtu.be/${ID}.`, { id: ID, alone: false }],
      [`https://site.test/ и https://youtu.be/${OTHER} и https://youtu.be/${ID}`, { id: OTHER, alone: false }],
      [`http://youtu.be/${ID} www.youtube.com/watch?v=${ID}`, null],
      [`"https://youtu.be/${ID}"`, { id: ID, alone: false }],
    ];
    for (const [text, expected] of cases) {
      const found = findYouTubeVideo(text);
      assert.deepEqual(found && { id: found.id, alone: found.alone }, expected, text);
    }
  });

  test('cards belong to direct conversations and to guild text channels without a feed, in the text view', () => {
    const social = { guilds: [{ id: 1, channels: [{ id: 5, kind: 'text' }, { id: 6, kind: 'text', feedEnabled: true }, { id: 7, kind: 'text', feedEnabled: false }] }] };
    const cases = [
      [{ kind: 'dm', id: 3 }, 'text', true],
      [{ kind: 'dm', id: 3 }, 'voice', false],
      [{ kind: 'guild-text', id: 5 }, 'text', true],
      [{ kind: 'guild-text', id: 7 }, 'text', true],
      [{ kind: 'guild-text', id: 6 }, 'text', false],
      [{ kind: 'guild-text', id: 99 }, 'text', false],
      [{ kind: 'none', id: 0 }, 'text', false],
    ];
    for (const [activeChat, contentView, expected] of cases) {
      assert.equal(isOrdinaryConversation({ social, activeChat, contentView }), expected, JSON.stringify([activeChat, contentView]));
    }
  });
});

// A stand-in for the engine's visibility observer: `see(card)` tells its observers it is in view.
function installVisibility(window) {
  const observers = [];
  window.IntersectionObserver = class {
    constructor(callback) {
      this.callback = callback;
      this.targets = new Set();
      observers.push(this);
    }

    observe(target) { this.targets.add(target); }

    disconnect() { this.targets.clear(); }
  };
  return {
    see(card) {
      for (const observer of observers) {
        if (observer.targets.has(card)) observer.callback([{ target: card, isIntersecting: true }], observer);
      }
    },
    watched: (card) => observers.some((observer) => observer.targets.has(card)),
  };
}

function setup({ reply = (id) => ({ title: `Видео ${id}` }) } = {}) {
  const { window } = new JSDOM('<div id="list"></div>');
  const visibility = installVisibility(window);
  const requests = [];
  const request = async (path) => {
    requests.push(path);
    return reply(new URL(path, 'http://x').searchParams.get('video_id'));
  };
  const opened = [];
  const previews = createYouTubePreviews();
  const list = window.document.getElementById('list');
  // A row as the chat renders it: a body holding the text block; attached after the card is added.
  function message(text) {
    const row = window.document.createElement('div');
    const body = window.document.createElement('div');
    const block = window.document.createElement('div');
    block.className = 'chat-text';
    block.textContent = text;
    body.append(block);
    row.append(body);
    const card = previews.appendYouTubePreview(body, block, { text }, request, (url) => opened.push(url));
    list.append(row);
    return { row, body, block, card };
  }
  return { window, list, visibility, requests, opened, previews, message };
}

describe('preview cards', () => {
  test('a link alone becomes the card; with text around it both stay; no video, no card', () => {
    const t = setup();
    const alone = t.message(`https://youtu.be/${ID}`);
    assert.equal(alone.block.isConnected, false);
    assert.ok(alone.body.querySelector('.mr-youtube-card'));
    const around = t.message(`глянь https://youtu.be/${ID} вечером`);
    assert.equal(around.block.isConnected, true);
    assert.ok(around.body.querySelector('.mr-youtube-card'));
    const plain = t.message('https://site.test/watch?v=dQw4w9WgXcQ');
    assert.equal(plain.card, null);
    assert.equal(plain.body.children.length, 1);
  });

  test('the card shows the still, a labelled play button, the fallback title and its source link', () => {
    const t = setup();
    const { card } = t.message(`https://youtu.be/${ID}`);
    const button = card.querySelector('.mr-youtube-media > button.mr-youtube-play');
    assert.equal(button.getAttribute('aria-label'), 'Воспроизвести видео YouTube');
    const still = button.querySelector('img');
    assert.equal(still.getAttribute('src'), `https://i.ytimg.com/vi/${ID}/hqdefault.jpg`);
    assert.equal(still.getAttribute('loading'), 'lazy');
    assert.equal(button.textContent, '▶');
    assert.equal(card.querySelector('.mr-youtube-title').textContent, 'YouTube');
    const source = card.querySelector('a.mr-youtube-source');
    assert.equal(source.textContent, 'Открыть на YouTube ↗');
    assert.equal(source.title, `https://youtu.be/${ID}`);
    const click = new t.window.MouseEvent('click', { cancelable: true });
    source.dispatchEvent(click);
    assert.equal(click.defaultPrevented, true);
    assert.deepEqual(t.opened, [`https://youtu.be/${ID}`]);
    // a still that fails leaves the glyph on a marked button
    still.dispatchEvent(new t.window.Event('error'));
    assert.equal(still.hidden, true);
    assert.ok(button.classList.contains('mr-thumbnail-missing'));
  });

  test('titles are asked only for cards seen, once per id, cut to 200 characters', async () => {
    const long = 'д'.repeat(199) + '😀'.repeat(3);
    const t = setup({ reply: (id) => (id === OTHER ? { title: long } : { title: `Видео ${id}` }) });
    const first = t.message(`https://youtu.be/${ID}`);
    const second = t.message(`https://www.youtube.com/watch?v=${ID}`);
    const unseen = t.message(`https://youtu.be/${OTHER}`);
    await flushMicrotasks();
    assert.deepEqual(t.requests, [], 'a card never seen asks nothing');
    t.visibility.see(first.card);
    t.visibility.see(second.card);
    t.visibility.see(first.card);
    await flushMicrotasks();
    assert.deepEqual(t.requests, [`/api/link-preview/youtube?video_id=${ID}`]);
    assert.equal(first.card.querySelector('.mr-youtube-title').textContent, `Видео ${ID}`);
    assert.equal(second.card.querySelector('.mr-youtube-title').textContent, `Видео ${ID}`);
    assert.equal(unseen.card.querySelector('.mr-youtube-title').textContent, 'YouTube');
    t.visibility.see(unseen.card);
    await flushMicrotasks();
    assert.equal(unseen.card.querySelector('.mr-youtube-title').textContent, `${'д'.repeat(199)}😀`);
  });

  test('a failed or empty lookup shows the fallback title', async () => {
    for (const reply of [() => { throw new Error('нет сети'); }, () => ({ title: null }), () => ({ title: 7 }), () => null, () => ({ title: '  ' })]) {
      const t = setup({ reply });
      const { card } = t.message(`https://youtu.be/${ID}`);
      t.visibility.see(card);
      await flushMicrotasks();
      assert.equal(t.requests.length, 1);
      assert.equal(card.querySelector('.mr-youtube-title').textContent, 'YouTube');
    }
  });

  test('the title cache keeps the newest 128 ids, dropping the oldest first', async () => {
    const titles = createTitleCache();
    const asked = [];
    const request = async (path) => { asked.push(path.split('=')[1]); return { title: 't' }; };
    const id = (n) => `id${String(n).padStart(9, '0')}`;
    for (let n = 0; n < 128; n += 1) titles.lookup(id(n), request);
    titles.lookup(id(0), request);
    await flushMicrotasks();
    assert.equal(asked.length, 128, 'a full cache still answers every id it holds');
    titles.lookup(id(128), request);
    titles.lookup(id(1), request);
    await flushMicrotasks();
    assert.equal(asked.length, 129);
    assert.equal(titles.size, 128);
    assert.equal(titles.has(id(0)), false);
    titles.lookup(id(0), request);
    await flushMicrotasks();
    assert.deepEqual(asked.slice(-2), [id(128), id(0)]);
  });
});

describe('playing', () => {
  const frameOf = (card) => card.querySelector('iframe.mr-youtube-player');

  test('the frame is sandboxed on the privacy-enhanced host, and a second video stops the first', async () => {
    const t = setup();
    const a = t.message(`https://youtu.be/${ID}`);
    const b = t.message(`https://youtu.be/${OTHER}`);
    t.visibility.see(a.card);
    await flushMicrotasks();
    a.card.querySelector('.mr-youtube-play').click();
    const frame = frameOf(a.card);
    assert.equal(frame.getAttribute('src'), `https://www.youtube-nocookie.com/embed/${ID}?autoplay=1&playsinline=1`);
    assert.equal(frame.getAttribute('sandbox'), 'allow-scripts allow-same-origin allow-presentation');
    assert.equal(frame.getAttribute('allow'), 'autoplay; encrypted-media; picture-in-picture; fullscreen');
    assert.equal(frame.getAttribute('referrerpolicy'), 'strict-origin-when-cross-origin');
    assert.equal(frame.hasAttribute('allowfullscreen'), true);
    assert.equal(frame.title, `Видео ${ID}`);

    b.card.querySelector('.mr-youtube-play').click();
    assert.equal(frameOf(a.card), null);
    assert.ok(a.card.querySelector('.mr-youtube-media > .mr-youtube-play'), 'the first card has its preview back');
    assert.ok(frameOf(b.card));
    assert.equal(t.previews.playingCard, b.card);
  });

  test('a changed context stops the video; the same context keeps it', () => {
    const t = setup();
    const state = { account: { id: 1 }, contentView: 'text', activeChat: { kind: 'dm', id: 2 } };
    t.previews.syncYouTubeContext(state);
    const { card } = t.message(`https://youtu.be/${ID}`);
    const changes = [
      [{ ...state }, true],
      [{ ...state, contentView: 'voice' }, false],
      [{ ...state, activeChat: { kind: 'dm', id: 3 } }, false],
      [{ ...state, activeChat: { kind: 'guild-text', id: 2 } }, false],
      [{ ...state, account: { id: 0 } }, false],
    ];
    for (const [next, keeps] of changes) {
      t.previews.syncYouTubeContext(state);
      if (!frameOf(card)) card.querySelector('.mr-youtube-play').click();
      assert.ok(frameOf(card));
      t.previews.syncYouTubeContext(next);
      assert.equal(Boolean(frameOf(card)), keeps, JSON.stringify(next));
    }
  });

  test('a card that leaves the document drops its observers and is no longer the playing one', async () => {
    const t = setup();
    const kept = t.message(`https://youtu.be/${OTHER}`);
    const { row, card } = t.message(`https://youtu.be/${ID}`);
    await flushMicrotasks();
    card.querySelector('.mr-youtube-play').click();
    assert.equal(t.visibility.watched(card), true);
    row.remove();
    await flushMicrotasks();
    assert.equal(t.visibility.watched(card), false);
    assert.equal(t.previews.playingCard, null);
    assert.equal(t.visibility.watched(kept.card), true, 'cards still shown keep theirs');
  });
});
