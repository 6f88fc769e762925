// Web addresses in chat text: where a link starts and ends, what it points at, that the text never
// becomes markup, and how a link is opened with and without the desktop host.
import { test, describe, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { normalizeExternalUrl, trimChatUrlPunctuation } from '../../utils/urls.js';
import { appendLinkifiedChatText, openExternalUrl } from '../../chat/chat-links.js';

// Text as written, links as ⟨visible text → address⟩.
function linkified(text, open = () => {}) {
  const { document } = new JSDOM('<div id="c"></div>').window;
  const container = document.getElementById('c');
  appendLinkifiedChatText(container, text, open);
  const stray = [...container.querySelectorAll('*')].filter((node) => !node.matches('a.chat-link'));
  assert.deepEqual(stray.map((node) => node.outerHTML), [], 'only links are made');
  const shown = [...container.childNodes].map((node) => (node.nodeType === 3 ? node.nodeValue : `⟨${node.textContent} → ${node.getAttribute('href')}⟩`)).join('');
  return { container, shown };
}

describe('links in chat text', () => {
  const cases = [
    ['смотри (https://site.test/a_(b)).', 'смотри (⟨https://site.test/a_(b) → https://site.test/a_(b)⟩).'],
    ['www.site.test, ok', '⟨www.site.test → https://www.site.test/⟩, ok'],
    // a full stop before a removed bracket stays in the address
    ['(см. https://site.test/x.)', '(см. ⟨https://site.test/x. → https://site.test/x.⟩)'],
    ['[https://site.test/a] и {https://site.test/b}?!', '[⟨https://site.test/a → https://site.test/a⟩] и {⟨https://site.test/b → https://site.test/b⟩}?!'],
    ['HTTPS://Site.Test:8443/Путь?q=1#h!', '⟨HTTPS://Site.Test:8443/Путь?q=1#h → https://site.test:8443/%D0%9F%D1%83%D1%82%D1%8C?q=1#h⟩!'],
    ['ftp://files.test/a и mailto:me@site.test', 'ftp://files.test/a и mailto:me@site.test'],
    ['javascript:alert(1) data:text/html,x', 'javascript:alert(1) data:text/html,x'],
    // "www." inside a word starts nothing; after a non-word character it does
    ['awww.site.test', 'awww.site.test'],
    ['приветwww.site.test и _www.site.test', 'приветwww.site.test и _www.site.test'],
    ['(www.site.test)', '(⟨www.site.test → https://www.site.test/⟩)'],
    // a run ends at white space, quotes and angle brackets, so nothing can close an attribute or a tag
    ['<b>http://a.test</b>', '<b>⟨http://a.test → http://a.test/⟩</b>'],
    ['http://a.test/x"onmouseover=y \'z', '⟨http://a.test/x → http://a.test/x⟩"onmouseover=y \'z'],
    ['https:// пусто, www.', 'https:// пусто, www.'],
    ['два: http://a.test/1\nwww.b.test.', 'два: ⟨http://a.test/1 → http://a.test/1⟩\n⟨www.b.test → https://www.b.test/⟩.'],
  ];
  for (const [text, expected] of cases) {
    test(JSON.stringify(text), () => {
      assert.equal(linkified(text).shown, expected);
    });
  }

  test('a link names its address, keeps the opener away, and opens through the given function', () => {
    const opened = [];
    const { container } = linkified('см. www.site.test/a', (url) => opened.push(url));
    const link = container.querySelector('a.chat-link');
    assert.equal(link.rel, 'noopener noreferrer');
    assert.equal(link.title, 'Открыть в браузере: https://www.site.test/a');
    const click = new container.ownerDocument.defaultView.MouseEvent('click', { bubbles: true, cancelable: true });
    link.dispatchEvent(click);
    assert.equal(click.defaultPrevented, true, 'the page itself never navigates');
    assert.deepEqual(opened, ['https://www.site.test/a']);
  });
});

describe('address helpers', () => {
  test('normalizeExternalUrl keeps http and https only', () => {
    const cases = [
      ['  www.Site.test/a ', 'https://www.site.test/a'],
      ['WWW.site.test', 'https://www.site.test/'],
      ['http://a.test', 'http://a.test/'],
      ['https://a.test:8080/p?q', 'https://a.test:8080/p?q'],
      ['ftp://a.test', ''],
      ['javascript:alert(1)', ''],
      ['site.test', ''],
      ['http://[::1', ''],
      ['', ''],
      [null, ''],
    ];
    for (const [raw, expected] of cases) assert.equal(normalizeExternalUrl(raw), expected, JSON.stringify(raw));
  });

  test('trimChatUrlPunctuation moves sentence punctuation and unmatched closing brackets out', () => {
    const cases = [
      ['https://a.test/x?!', 'https://a.test/x', '?!'],
      ['https://a.test/(x)', 'https://a.test/(x)', ''],
      ['https://a.test/(x))', 'https://a.test/(x)', ')'],
      ['https://a.test/x).', 'https://a.test/x', ').'],
      ['https://a.test/x.)', 'https://a.test/x.', ')'],
      ['https://a.test/x}])', 'https://a.test/x', '}])'],
      ['https://a.test/x];:', 'https://a.test/x', '];:'],
      ['...', '', '...'],
    ];
    for (const [raw, core, suffix] of cases) assert.deepEqual(trimChatUrlPunctuation(raw), { core, suffix }, raw);
  });
});

describe('opening a link outside the page', () => {
  afterEach(() => { delete globalThis.murmeloHost; });

  function setup({ host, open = () => null } = {}) {
    const calls = [];
    if (host) {
      globalThis.murmeloHost = {
        invoke: (command, args) => {
          calls.push(['host', command, args]);
          return host(command, args);
        },
      };
    }
    const win = { open: (...args) => { calls.push(['window', ...args]); return open(); } };
    const toasts = [];
    return { calls, toasts, run: (url) => openExternalUrl(url, { toast: (text) => toasts.push(text), win }) };
  }

  const cases = [
    {
      name: 'through the host when there is one',
      host: () => Promise.resolve({}),
      url: ' www.site.test/a ',
      calls: [['host', 'open_external_url', { url: 'https://www.site.test/a' }]],
      toasts: [],
      result: true,
    },
    {
      name: 'the host\'s refusal is shown',
      host: () => Promise.reject(new Error('Разрешены только http/https ссылки')),
      url: 'https://site.test/',
      calls: [['host', 'open_external_url', { url: 'https://site.test/' }]],
      toasts: ['Разрешены только http/https ссылки'],
      result: false,
    },
    {
      name: 'a new tab without opener or referrer in a plain browser',
      url: 'http://site.test/x',
      calls: [['window', 'http://site.test/x', '_blank', 'noopener,noreferrer']],
      toasts: [],
      result: true,
    },
    {
      name: 'a browser that refuses gives the general text',
      open: () => { throw new Error(''); },
      url: 'http://site.test/x',
      calls: [['window', 'http://site.test/x', '_blank', 'noopener,noreferrer']],
      toasts: ['Не удалось открыть ссылку'],
      result: false,
    },
    {
      name: 'an invalid address is never opened',
      host: () => Promise.resolve({}),
      url: 'mailto:me@site.test',
      calls: [],
      toasts: ['Некорректная ссылка'],
      result: false,
    },
  ];
  for (const item of cases) {
    test(item.name, async () => {
      const { calls, toasts, run } = setup(item);
      assert.equal(await run(item.url), item.result);
      assert.deepEqual(calls, item.calls);
      assert.deepEqual(toasts, item.toasts);
    });
  }
});
