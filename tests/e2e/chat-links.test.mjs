// Links, video cards and the picture viewer between two users: a link opens outside the page (through
// the host's bridge, or in a new tab that cannot reach back), a video card plays in a sandboxed frame
// that cannot touch the page, and a picture opens full-window and zooms.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import {
  startStack, signInTwoFriends, serverMissing, sendChatText, openFriendChat, pasteChatPicture,
} from './page-session.mjs';
import { inHostEngine, onlyInChromium } from '../support/engine.mjs';
import { desktopOfPage } from '../support/host-browser.mjs';
import { pngAddress } from '../support/pictures.mjs';

const VIDEO_ID = 'dQw4w9WgXcQ';
const messageRow = (page, text) => page.locator('#chatMessages .chat-message', { hasText: text });

/** The title endpoint the server asks (loopback), answering "Видео <id>" for every id. */
async function startTitleStub() {
  const asked = [];
  const server = http.createServer((req, res) => {
    const id = req.url.split('/').pop();
    asked.push(id);
    res.writeHead(200, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify({ title: `Видео ${id}` }));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    asked,
    origin: `http://127.0.0.1:${server.address().port}`,
    close: () => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); }),
  };
}

// The embedded player stands in for the video service: its script records what it could reach.
const PLAYER_PAGE = `<!doctype html><title>плеер</title><body><script>
  const reach = (read) => { try { read(); return 'reached'; } catch (error) { return error.name; } };
  document.body.dataset.parentDocument = reach(() => window.parent.document.body.innerHTML);
  document.body.dataset.topLocation = reach(() => window.top.location.href);
  document.body.dataset.ran = 'yes';
</script></body>`;

describe('links, video cards and the picture viewer between users', { skip: serverMissing }, () => {
  let stack;
  let titles;
  let a;
  let b;
  before(async () => {
    titles = await startTitleStub();
    stack = await startStack({ extraArgs: ['--link-preview-endpoint', `${titles.origin}/t/{id}`] });
    const users = await signInTwoFriends(stack, ['Анна Ссылка', 'Борис Зритель']);
    ({ a, b } = users);
    await openFriendChat(a.page, 'Борис Зритель');
    await openFriendChat(b.page, 'Анна Ссылка');
  });
  after(async () => {
    await stack?.stop();
    await titles?.close();
  });

  test('a link in a message opens outside the page', async () => {
    await sendChatText(a.page, 'смотри (http://links.test/страница?x=1).');
    const link = messageRow(b.page, 'смотри').locator('a.chat-link');
    await link.waitFor();
    const address = 'http://links.test/%D1%81%D1%82%D1%80%D0%B0%D0%BD%D0%B8%D1%86%D0%B0?x=1';
    assert.equal(await link.textContent(), 'http://links.test/страница?x=1');
    assert.equal(await link.getAttribute('href'), address);
    assert.equal(await messageRow(b.page, 'смотри').locator('.chat-text').textContent(), 'смотри (http://links.test/страница?x=1).');
    const pageAddress = b.page.url();

    if (inHostEngine) {
      await link.click();
      const desktop = desktopOfPage(b.page);
      let opened = [];
      for (let attempt = 0; attempt < 50 && !opened.includes(address); attempt += 1) {
        opened = await desktop.openedLinks();
        await new Promise((resolve) => { setTimeout(resolve, 100); });
      }
      assert.ok(opened.includes(address), `the system browser was handed ${JSON.stringify(opened)}`);
    } else {
      const context = b.page.context();
      await context.route('http://links.test/**', (route) => route.fulfill({ contentType: 'text/html', body: '<title>внешняя</title>' }));
      const [tab] = await Promise.all([context.waitForEvent('page'), link.click()]);
      await tab.waitForLoadState();
      assert.equal(tab.url(), address);
      // The driver still names the page that opened the tab; what counts is that the tab cannot reach it.
      assert.deepEqual(await tab.evaluate(() => [window.opener, document.referrer]), [null, '']);
      await tab.close();
    }
    assert.equal(b.page.url(), pageAddress, 'the page itself stays where it is');
  });

  test('a video link shows its card, and the player frame is sandboxed away from the page', {
    skip: onlyInChromium('the still and the player are served by request routing, which keeps the test on loopback'),
  }, async () => {
    const context = b.page.context();
    const still = Buffer.from(pngAddress(480, 360).split(',')[1], 'base64');
    await context.route('https://i.ytimg.com/**', (route) => route.fulfill({ contentType: 'image/png', body: still }));
    await context.route('https://www.youtube-nocookie.com/**', (route) => route.fulfill({ contentType: 'text/html', body: PLAYER_PAGE }));

    await sendChatText(a.page, `https://youtu.be/${VIDEO_ID}`);
    const card = b.page.locator('#chatMessages .chat-message .mr-youtube-card').last();
    await card.waitFor();
    // The link alone: the card carries it, and the text block is gone.
    assert.equal(await b.page.locator('#chatMessages .chat-message').last().locator('.chat-text').count(), 0);
    await card.locator('.mr-youtube-title', { hasText: `Видео ${VIDEO_ID}` }).waitFor();
    assert.deepEqual(titles.asked, [VIDEO_ID]);
    await b.page.waitForFunction(() => {
      const img = [...document.querySelectorAll('#chatMessages .mr-youtube-play img')].pop();
      return img?.complete && img.naturalWidth === 480;
    });

    await card.locator('.mr-youtube-play').click();
    const frame = card.locator('iframe.mr-youtube-player');
    await frame.waitFor();
    const attributes = await frame.evaluate((node) => Object.fromEntries(['src', 'sandbox', 'allow', 'referrerpolicy', 'allowfullscreen', 'title'].map((name) => [name, node.getAttribute(name)])));
    assert.deepEqual(attributes, {
      src: `https://www.youtube-nocookie.com/embed/${VIDEO_ID}?autoplay=1&playsinline=1`,
      sandbox: 'allow-scripts allow-same-origin allow-presentation',
      allow: 'autoplay; encrypted-media; picture-in-picture; fullscreen',
      referrerpolicy: 'strict-origin-when-cross-origin',
      allowfullscreen: '',
      title: `Видео ${VIDEO_ID}`,
    });
    const player = await (await frame.elementHandle()).contentFrame();
    await player.waitForFunction(() => document.body?.dataset.ran === 'yes');
    assert.deepEqual(await player.evaluate(() => ({ ...document.body.dataset })), {
      parentDocument: 'SecurityError', topLocation: 'SecurityError', ran: 'yes',
    });

    // Leaving the conversation ends the video; back in it, the card shows its preview again.
    await b.page.click('#mrFriendsRail');
    await openFriendChat(b.page, 'Анна Ссылка');
    await b.page.locator('#chatMessages .mr-youtube-card .mr-youtube-play').last().waitFor();
    assert.equal(await b.page.locator('#chatMessages iframe').count(), 0);
  });

  test('a picture opens full-window and zooms by wheel and button, and Escape closes it', async () => {
    const pictures = b.page.locator('#chatMessages img.chat-image');
    const before = await pictures.count();
    await pasteChatPicture(a.page, 320, 200);
    const picture = pictures.nth(before);
    await picture.waitFor({ timeout: 15000 });
    await b.page.waitForFunction((index) => document.querySelectorAll('#chatMessages img.chat-image')[index]?.naturalWidth === 320, before);
    await picture.click();

    const viewer = b.page.locator('#imageViewer');
    const shown = b.page.locator('#imageViewerImg');
    await viewer.waitFor({ state: 'visible' });
    assert.equal(await shown.getAttribute('src'), await picture.getAttribute('src'));
    assert.equal(await shown.getAttribute('alt'), 'Фото из чата');
    await b.page.waitForFunction(() => document.getElementById('imageViewerImg').naturalWidth === 320);
    const box = await shown.boundingBox();
    assert.ok(box.width > 0 && box.height > 0);
    await b.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await b.page.mouse.wheel(0, -100);
    const transform = () => shown.evaluate((node) => node.style.transform);
    await b.page.waitForFunction(() => document.getElementById('imageViewerImg').style.transform.includes('scale(1.2)'));
    await b.page.click('#imageViewer [data-image-zoom="in"]');
    assert.equal(await transform(), 'translate(0px, 0px) scale(1.68)');
    assert.ok((await shown.boundingBox()).width > box.width * 1.6, 'the picture really grew');
    await b.page.keyboard.press('Escape');
    await viewer.waitFor({ state: 'hidden' });
    assert.equal(await shown.getAttribute('src'), null);
  });
});
