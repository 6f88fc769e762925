// Message list benchmark, run on demand:
//   node bench/page/messages.mjs [--messages 100] [--runs 40]
// Loads the real page in headless Chromium (no server) and renders a conversation's history through
// the page's own chat module, as medians with layout forced after each run:
//   - every message holds web links and a quote of the message before it;
//   - the same with a video link in every fifth (its card is built; the title lookup finds no server
//     and keeps the fallback);
//   - plain, the baseline beside each in the same page: the same texts with nothing to link and no quotes.
// Each rich run is paired with a plain run right after it; the ratio is the median of the pairs'.
// The aim for links and quotes is a ratio of at most 1.5.
import { parseArgs } from 'node:util';
import os from 'node:os';
import { startPageServer } from '../../tests/support/page-server.mjs';
import { launchBrowser, newContextPage, closeAll } from '../../tests/support/browser.mjs';

const { values: opts } = parseArgs({
  options: { messages: { type: 'string', default: '100' }, runs: { type: 'string', default: '40' } },
});
const SIZE = { messages: Number(opts.messages), runs: Number(opts.runs) };

// Runs inside the page, after the page has started all its modules.
async function measure(size) {
  const { state, ui } = await import('/core/shared.js');
  const { initChat } = await import('/chat/wiring.js');
  ui.authScreen.hidden = true;
  ui.appShell.hidden = false;
  Object.assign(state, { authenticated: true, contentView: 'text', activeChat: { kind: 'dm', id: 2, name: 'Анна' } });
  state.account.id = 1;
  state.social.friends = [{ id: 2, nickname: 'Анна' }];
  document.body.setAttribute('data-content-view', 'text');
  const chat = initChat();

  const withVideo = (i) => i % 5 === 0;
  const richText = (i, video) => `Сообщение ${i}: смотри https://site.test/a_(b). и www.example.test/page/${i}, `
    + `там всё (https://docs.example.test/guide?x=${i}#part)!${video && withVideo(i) ? ' Видео https://youtu.be/dQw4w9WgXcQ' : ''}`;
  const plainText = (i) => richText(i, false).replace(/https?:\/\/|www\./g, '');
  const record = (i, text, quote) => ({
    id: i + 1, fromUserId: i % 2 ? 1 : 2, name: i % 2 ? 'Я' : 'Анна', avatar: '', imageUrl: '', ts: 1765800000 + i * 60, text,
    ...(quote && i > 0 ? { replyTo: { id: i, authorName: 'Анна', text: plainText(i - 1), deleted: false } } : {}),
  });
  const history = (make) => Array.from({ length: size.messages }, (_, i) => make(i));
  const plain = history((i) => record(i, plainText(i), false));
  const variants = {
    linksAndQuotes: history((i) => record(i, richText(i, false), true)),
    withCards: history((i) => record(i, richText(i, true), true)),
  };

  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const once = (records) => {
    const start = performance.now();
    chat.renderChatHistory(records);
    void document.body.offsetHeight;
    return performance.now() - start;
  };
  const pause = () => new Promise((resolve) => setTimeout(resolve, 0));
  const results = {};
  for (const [name, records] of Object.entries(variants)) {
    const richMs = [];
    const plainMs = [];
    const ratios = [];
    for (let i = 0; i < size.runs + 5; i += 1) {
      const r = once(records);
      await pause();
      const p = once(plain);
      await pause();
      if (i < 5) continue;
      richMs.push(r);
      plainMs.push(p);
      ratios.push(r / p);
    }
    results[name] = { rich: median(richMs), plain: median(plainMs), ratio: median(ratios) };
  }
  once(variants.withCards);
  const list = ui.chatMessages;
  return {
    ...results,
    shown: {
      rows: list.querySelectorAll('.chat-message').length,
      links: list.querySelectorAll('a.chat-link').length,
      quotes: list.querySelectorAll('.mr-reply-quote').length,
      cards: list.querySelectorAll('.mr-youtube-card').length,
      actionBars: list.querySelectorAll('.mr-message-actions').length,
    },
  };
}

const pageServer = await startPageServer({});
try {
  const browser = await launchBrowser();
  const { page, consoleErrors } = await newContextPage(browser, { viewport: { width: 1600, height: 900 } });
  // Video stills come from a local answer: the bench never leaves the machine.
  const still = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==', 'base64');
  await page.route(/^https?:\/\/(?!127\.0\.0\.1)/, (route) => route.fulfill({ status: 200, contentType: 'image/png', body: still }));
  await page.goto(`${pageServer.url}/index.html`);
  await page.waitForFunction(() => document.documentElement.classList.contains('startup-ready'), null, { timeout: 15000 });
  const r = await page.evaluate(measure, SIZE);
  console.log(`Page message list — ${SIZE.messages} messages, median of ${SIZE.runs} paired runs`);
  console.log(`  drawn with cards: ${r.shown.rows} rows, ${r.shown.links} links, ${r.shown.quotes} quotes, ${r.shown.cards} video cards, ${r.shown.actionBars} action bars`);
  const line = (label, f) => console.log(`  ${label.padEnd(34)}${f.rich.toFixed(2).padStart(7)} ms   ×${f.ratio.toFixed(2)} plain text (${f.plain.toFixed(2)} ms beside it)`);
  line('links and quotes in every message', r.linksAndQuotes);
  line('the same, a video card in every 5th', r.withCards);
  console.log(`  aim ×1.5 or less for links and quotes: ${r.linksAndQuotes.ratio <= 1.5 ? 'met' : 'NOT met'}`);
  console.log(`  machine load (1 min): ${os.loadavg()[0].toFixed(1)}`);
  if (consoleErrors.length) console.log('  page errors:', consoleErrors.slice(0, 3));
} finally {
  await closeAll();
  await pageServer.close();
}
