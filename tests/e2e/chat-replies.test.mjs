// Replies between two real users: B answers A's picture from the message's action bar, the send
// carries the reply, and A's quote jumps back to the picture far up the conversation and flashes it.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startStack, signInTwoFriends, serverMissing, openFriendChat, pasteChatPicture } from './page-session.mjs';
import { api } from '../support/server.mjs';

const messageRow = (page, text) => page.locator('#chatMessages .chat-message', { hasText: text });

async function postDm(stack, from, to, body) {
  const res = await api(stack.server, 'POST', `/api/dm/${to.user.id}`, { token: from.token, body });
  assert.equal(res.status, 200, res.text);
  return res.body.message;
}

// How far the row's middle is from the list's middle, in pixels, and whether it is inside the list.
function rowPlacement(page, messageId) {
  return page.evaluate((id) => {
    const list = document.getElementById('chatMessages');
    const row = list.querySelector(`.chat-message[data-message-id="${id}"]`);
    const listBox = list.getBoundingClientRect();
    const rowBox = row.getBoundingClientRect();
    const offset = Math.abs((rowBox.top + rowBox.bottom) / 2 - (listBox.top + listBox.bottom) / 2);
    return { offset, inside: rowBox.top >= listBox.top && rowBox.bottom <= listBox.bottom };
  }, messageId);
}

describe('replies between users', { skip: serverMissing }, () => {
  let stack;
  let anna;
  let boris;
  let a;
  let b;
  let picture;
  before(async () => {
    stack = await startStack();
    ({ anna, boris, a, b } = await signInTwoFriends(stack, ['Анна Фото', 'Борис Ответ']));
  });
  after(async () => { await stack?.stop(); });

  test('B answers A\'s picture from its action bar; A\'s quote jumps to the picture and flashes it', async () => {
    await openFriendChat(a.page, 'Борис Ответ');
    await pasteChatPicture(a.page, 320, 200);
    await a.page.locator('#chatMessages .chat-message img.chat-image').waitFor({ timeout: 15000 });
    const pictureId = await a.page.locator('#chatMessages .chat-message:has(img.chat-image)').getAttribute('data-message-id', { timeout: 15000 });
    picture = { id: Number(pictureId) };
    for (let i = 1; i <= 30; i += 1) await postDm(stack, anna, boris, { text: `заполнитель ${i}` });
    await openFriendChat(b.page, 'Анна Фото');
    await openFriendChat(a.page, 'Борис Ответ');

    const pictureRow = b.page.locator(`#chatMessages .chat-message[data-message-id="${picture.id}"]`);
    await pictureRow.scrollIntoViewIfNeeded();
    await pictureRow.hover();
    await pictureRow.locator('.mr-message-actions .mr-message-reply').click();
    const panel = b.page.locator('.mr-pending-reply');
    await panel.waitFor({ state: 'visible' });
    assert.equal(await panel.locator('.mr-pending-reply-title').textContent(), 'Ответ для Анна Фото');
    assert.equal(await panel.locator('.mr-pending-reply-text').textContent(), 'Изображение');
    assert.equal(await b.page.evaluate(() => document.activeElement?.id), 'chatInput');

    const sent = b.page.waitForRequest((request) => request.method() === 'POST' && request.url().endsWith(`/api/dm/${anna.user.id}`));
    await b.page.keyboard.type('Отличный кадр!');
    await b.page.keyboard.press('Enter');
    assert.deepEqual(JSON.parse((await sent).postData()), { text: 'Отличный кадр!', reply_to_message_id: picture.id });
    await panel.waitFor({ state: 'hidden' });

    // A gets the answer live, with its quote under the name line.
    const answer = messageRow(a.page, 'Отличный кадр!');
    await answer.waitFor({ timeout: 15000 });
    const quote = answer.locator('.mr-reply-quote');
    assert.equal(await quote.locator('.mr-reply-quote-author').textContent(), 'Анна Фото');
    assert.equal(await quote.getAttribute('data-reply-id'), String(picture.id));
    await a.page.waitForFunction(() => !document.querySelector('#chatMessages .mr-reply-quote').disabled);
    assert.equal(await quote.getAttribute('title'), 'Перейти к сообщению');

    assert.equal((await rowPlacement(a.page, picture.id)).inside, false, 'the picture starts out of view');
    await quote.click();
    await a.page.waitForFunction((id) => document.querySelector(`.chat-message[data-message-id="${id}"]`).classList.contains('mr-reply-highlight'), picture.id);
    // The smooth scroll settles with the picture in the middle of the list.
    await a.page.waitForFunction((id) => {
      const list = document.getElementById('chatMessages');
      const box = list.querySelector(`.chat-message[data-message-id="${id}"]`).getBoundingClientRect();
      const listBox = list.getBoundingClientRect();
      return Math.abs((box.top + box.bottom) / 2 - (listBox.top + listBox.bottom) / 2) < 40;
    }, picture.id, { timeout: 5000 });
    assert.equal((await rowPlacement(a.page, picture.id)).inside, true);
    // The highlight is a flash, not a state.
    await a.page.waitForFunction((id) => !document.querySelector(`.chat-message[data-message-id="${id}"]`).classList.contains('mr-reply-highlight'), picture.id, { timeout: 5000 });

    // The quote survives a reload, from the history.
    await a.page.reload();
    await a.page.waitForSelector('#connectionStatus.online', { state: 'attached', timeout: 15000 });
    await openFriendChat(a.page, 'Борис Ответ');
    assert.equal(await messageRow(a.page, 'Отличный кадр!').locator('.mr-reply-quote').getAttribute('data-reply-id'), String(picture.id));
  });

  test('the action bar shows on keyboard focus and a reply is dropped by leaving the conversation', async () => {
    const row = messageRow(b.page, 'заполнитель 30');
    await row.focus();
    await b.page.locator('.chat-message:focus .mr-message-actions').waitFor({ state: 'visible' });
    await row.locator('.mr-message-reply').click();
    await b.page.locator('.mr-pending-reply').waitFor({ state: 'visible' });
    await b.page.click('#mrFriendsRail');
    await openFriendChat(b.page, 'Анна Фото');
    assert.equal(await b.page.locator('.mr-pending-reply').isVisible(), false);
  });
});
