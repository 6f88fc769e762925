// Message alerts between two real users: unread counts on the friend row and in the window title
// while the reader is on another view, the in-page card, and a conversation whose rule is silent.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startStack, signInTwoFriends, openFriendsPage, serverMissing } from './page-session.mjs';

const friendRow = (page, name) => page.locator('#friendsList .friend-row', { hasText: name });
const cards = (page) => page.locator('#mrMessageNotifications .mr-message-notice');

async function openFriendChat(page, nickname) {
  await openFriendsPage(page);
  await friendRow(page, nickname).locator('.friend-open').click();
  await page.waitForFunction((name) => document.getElementById('chatRoomName').textContent === `@ ${name}`, nickname);
  await page.waitForFunction(() => !document.querySelector('#chatMessages .chat-empty')?.textContent.startsWith('Загружаем'));
}

async function send(page, text) {
  await page.fill('#chatInput', text);
  await page.press('#chatInput', 'Enter');
  await page.waitForFunction(() => document.getElementById('chatInput').value === '');
}

async function badgeOf(page, name, text) {
  await friendRow(page, name).locator('.unread-badge', { hasText: text }).waitFor();
}

describe('message alerts between users', { skip: serverMissing }, () => {
  let stack;
  let anna;
  let boris;
  let a;
  let b;
  before(async () => {
    stack = await startStack();
    ({ anna, boris, a, b } = await signInTwoFriends(stack, ['Анна Пишет', 'Борис Читает']));
  });
  after(async () => { await stack?.stop(); });

  test('a reader on another view sees the count on the friend row and in the title; opening the chat clears it', async () => {
    assert.equal(await b.page.title(), 'Murmelo');
    await openFriendChat(a.page, 'Борис Читает');
    await send(a.page, 'Привет, Борис');
    await badgeOf(b.page, 'Анна Пишет', '1');
    await b.page.waitForFunction(() => document.title === '(1) Murmelo');
    await send(a.page, 'Ты тут?');
    await badgeOf(b.page, 'Анна Пишет', '2');
    await b.page.waitForFunction(() => document.title === '(2) Murmelo');

    // Each message also raised a card, newest first, with the sender and the text.
    await cards(b.page).nth(1).waitFor();
    assert.deepEqual(
      await cards(b.page).evaluateAll((list) => list.map((c) => [c.querySelector('.mr-notice-title').textContent, c.querySelector('.mr-notice-body').textContent])),
      [['Анна Пишет', 'Ты тут?'], ['Анна Пишет', 'Привет, Борис']],
    );

    await friendRow(b.page, 'Анна Пишет').locator('.friend-open').click();
    await b.page.waitForFunction(() => document.getElementById('chatRoomName').textContent === '@ Анна Пишет');
    await b.page.locator('#chatMessages .chat-message', { hasText: 'Ты тут?' }).waitFor();
    await b.page.waitForFunction(() => document.title === 'Murmelo');
    assert.equal(await friendRow(b.page, 'Анна Пишет').locator('.unread-badge').count(), 0);
  });

  test('a conversation set to silent counts the message but shows no card', async () => {
    // Clear the cards of the earlier messages by hand.
    while (await cards(b.page).count()) await cards(b.page).first().locator('.mr-notice-close').click();

    await b.page.click('#chatNotificationBtn');
    await b.page.waitForSelector('#notificationRuleModal:not([hidden])');
    assert.equal(await b.page.textContent('#notificationRuleTarget'), 'Анна Пишет');
    await b.page.selectOption('#notificationRuleMode', 'mute');
    await b.page.click('#saveNotificationRuleBtn');
    await b.page.locator('#toast.show', { hasText: 'Настройки уведомлений сохранены' }).waitFor();
    assert.equal(await b.page.textContent('#chatNotificationBtn'), '🔕');
    // The rule is stored under Boris's account id.
    const stored = await b.page.evaluate(() => JSON.parse(localStorage.getItem('murmeloSettings')).notificationRules);
    assert.deepEqual(stored, { [`${boris.user.id}:dm:${anna.user.id}`]: { mode: 'mute', desktop: true, sound: true } });

    await openFriendsPage(b.page);
    await send(a.page, 'Это без звука');
    await badgeOf(b.page, 'Анна Пишет', '1');
    await b.page.waitForFunction(() => document.title === '(1) Murmelo');
    // The card would have been added in the same step as the count.
    assert.equal(await cards(b.page).count(), 0);
  });
});
