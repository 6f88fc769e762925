// Guilds and conversations between real users in separate browser contexts: creating a guild and a
// channel, inviting, talking live in the channel and directly, history after a reload, hostile
// text, a pasted picture, and leaving and deleting guilds as both sides watch.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  startStack, signInTwoFriends, waitForApp, serverMissing, sendChatText as send, openFriendChat, pasteChatPicture,
} from './page-session.mjs';

const toast = (page, text) => page.locator('#toast.show', { hasText: text }).waitFor();
const railRow = (page, name) => page.locator('#guildsList .guild-row', { hasText: name });
const messageRow = (page, text) => page.locator('#chatMessages .chat-message', { hasText: text });

async function createGuild(page, name) {
  await page.locator('#guildsList [data-create-guild]').click();
  await page.waitForSelector('#createGuildModal:not([hidden])');
  await page.waitForFunction(() => document.activeElement?.id === 'guildNameInput');
  await page.keyboard.type(name);
  await page.keyboard.press('Enter');
  await page.keyboard.press('Enter');
  await toast(page, 'Сервер создан');
  await railRow(page, name).waitFor();
}

async function inviteAndAccept(owner, guest, guildName, guestId) {
  await railRow(owner.page, guildName).click();
  await owner.page.click('#inviteGuildMemberBtn');
  await owner.page.waitForSelector('#inviteGuildModal:not([hidden])');
  await owner.page.selectOption('#guildFriendSelect', String(guestId));
  await owner.page.click('#confirmGuildInviteBtn');
  await toast(owner.page, 'Приглашение отправлено');
  await owner.page.click('#cancelGuildInviteBtn');

  await guest.page.click('#mrFriendsRail');
  const invitation = guest.page.locator('#guildInvitesList .guild-invite-row', { hasText: guildName });
  await invitation.waitFor({ timeout: 15000 });
  await invitation.locator('[data-guild-invite-action="accept"]').click();
  await toast(guest.page, 'Ты вступил на сервер');
  await railRow(guest.page, guildName).waitFor();
}

describe('guilds and conversations between users', { skip: serverMissing }, () => {
  let stack;
  let anna;
  let boris;
  let a;
  let b;
  before(async () => {
    stack = await startStack();
    ({ anna, boris, a, b } = await signInTwoFriends(stack, ['Анна Хозяйка', 'Борис Гость']));
  });
  after(async () => { await stack?.stop(); });

  test('a guild with a text channel, an accepted invitation, and live talk in the channel', async () => {
    await createGuild(a.page, 'Кухня');
    // Two Enters create one guild.
    assert.equal(await railRow(a.page, 'Кухня').count(), 1);

    // The new guild is the active one; opening it shows its channels.
    await railRow(a.page, 'Кухня').click();
    await a.page.click('#addTextChannelBtn');
    await a.page.waitForSelector('#createChannelModal:not([hidden])');
    await a.page.fill('#channelNameInput', 'болталка');
    await a.page.press('#channelNameInput', 'Enter');
    await toast(a.page, 'Канал создан');
    const channel = a.page.locator('#guildTextChannels .channel-row', { hasText: 'болталка' });
    await channel.waitFor();

    await inviteAndAccept(a, b, 'Кухня', boris.user.id);

    // A link anyone can open: made, shown as a full address, copied, revoked.
    await a.page.click('#inviteGuildMemberBtn');
    await a.page.locator('#guildInviteLinksList', { hasText: 'Активных ссылок пока нет.' }).waitFor();
    await a.page.click('#generateGuildInviteLinkBtn');
    await toast(a.page, 'Ссылка создана');
    const url = await a.page.inputValue('#guildInviteLinkValue');
    assert.match(url, /^https?:\/\/127\.0\.0\.1:\d+\/\S+$/);
    const linkRow = a.page.locator('#guildInviteLinksList [data-invite-code]');
    await linkRow.locator('.invite-link-status', { hasText: '0 использ.' }).waitFor();
    await a.page.click('#copyGuildInviteLinkBtn');
    await toast(a.page, 'Ссылка скопирована');
    await linkRow.locator('[data-invite-action="revoke"]').click();
    await toast(a.page, 'Ссылка отозвана');
    await linkRow.locator('.invite-link-status', { hasText: 'отозвана' }).waitFor();
    assert.equal(await linkRow.locator('[data-invite-action="revoke"]').count(), 0);
    await a.page.keyboard.press('Escape');
    await a.page.waitForSelector('#inviteGuildModal', { state: 'hidden' });

    await channel.locator('.channel-open').click();
    await a.page.waitForFunction(() => document.getElementById('chatRoomName').textContent === '# болталка');
    await railRow(b.page, 'Кухня').click();
    await b.page.locator('#guildTextChannels .channel-row', { hasText: 'болталка' }).locator('.channel-open').click();
    await b.page.waitForFunction(() => document.getElementById('chatRoomName').textContent === '# болталка');
    await b.page.locator('#chatMessages', { hasText: 'Начните разговор — здесь пока тихо.' }).waitFor();

    await send(a.page, 'Привет всем в канале');
    await messageRow(b.page, 'Привет всем в канале').waitFor();
    await messageRow(a.page, 'Привет всем в канале').waitFor();
    await send(b.page, 'Привет, Анна!');
    await messageRow(a.page, 'Привет, Анна!').waitFor();
    // The sender sees its channel message once, from the push.
    assert.equal(await messageRow(a.page, 'Привет всем в канале').count(), 1);
    assert.match(await messageRow(a.page, 'Привет всем в канале').locator('.chat-name').textContent(), /\(ты\)$/);
  });

  test('a direct conversation keeps its history across a reload', async () => {
    await openFriendChat(a.page, 'Борис Гость');
    await openFriendChat(b.page, 'Анна Хозяйка');
    await send(a.page, 'Личное от Анны');
    await messageRow(b.page, 'Личное от Анны').waitFor();
    await send(b.page, 'Ответ Бориса');
    await messageRow(a.page, 'Ответ Бориса').waitFor();
    assert.equal(await messageRow(a.page, 'Личное от Анны').count(), 1);

    await a.page.reload();
    await waitForApp(a.page);
    await openFriendChat(a.page, 'Борис Гость');
    await messageRow(a.page, 'Ответ Бориса').waitFor();
    const texts = await a.page.locator('#chatMessages .chat-message .chat-text').allTextContents();
    assert.deepEqual(texts.slice(-2), ['Личное от Анны', 'Ответ Бориса']);
  });

  test('a message holding markup and script is shown as text and nothing runs', async () => {
    const hostile = '<img src=x onerror="window.__xss=1"><script>window.__xss=2</script><b>жирный</b>';
    await openFriendChat(b.page, 'Анна Хозяйка');
    await send(a.page, hostile);
    const received = messageRow(b.page, 'жирный');
    await received.waitFor();
    assert.equal(await received.locator('.chat-text').textContent(), hostile);
    assert.equal(await received.locator('.chat-text img, .chat-text script, .chat-text b').count(), 0);
    for (const page of [a.page, b.page]) {
      assert.equal(await page.evaluate(() => window.__xss), undefined);
    }
  });

  test('a pasted picture is sent as a JPEG and shown on both sides', async () => {
    const before = await b.page.locator('#chatMessages img.chat-image').count();
    await pasteChatPicture(a.page, 320, 200);
    await toast(a.page, 'Подготавливаю фотографию…');
    for (const page of [a.page, b.page]) {
      const image = page.locator('#chatMessages img.chat-image').nth(before);
      await image.waitFor({ timeout: 15000 });
      await page.waitForFunction((index) => {
        const img = document.querySelectorAll('#chatMessages img.chat-image')[index];
        return img && img.complete && img.naturalWidth === 320 && img.naturalHeight === 200;
      }, before, { timeout: 15000 });
    }
    assert.equal(await a.page.inputValue('#chatInput'), '', 'the paste put no text into the composer');
  });

  test('A leaves a guild, the owner deletes another, and both sides update live', async () => {
    await createGuild(b.page, 'Веранда');
    await inviteAndAccept(b, a, 'Веранда', anna.user.id);

    // Anna leaves Boris's veranda while he watches its member list.
    await railRow(b.page, 'Веранда').click();
    const annaOnVeranda = b.page.locator('#rightGuildMembersList .people-member-row', { hasText: 'Анна Хозяйка' });
    await annaOnVeranda.waitFor();
    await railRow(a.page, 'Веранда').click();
    assert.equal(await a.page.isVisible('#deleteGuildSettingsBtn'), false, 'only the owner deletes');
    await a.page.click('#guildExitBtn');
    await toast(a.page, 'Ты покинул сервер');
    await railRow(a.page, 'Веранда').waitFor({ state: 'detached' });
    await annaOnVeranda.waitFor({ state: 'detached', timeout: 15000 });

    // Anna deletes her kitchen while Boris has its channel open.
    await railRow(b.page, 'Кухня').click();
    await b.page.waitForFunction(() => document.getElementById('chatRoomName').textContent.startsWith('# '));
    await railRow(a.page, 'Кухня').click();
    assert.equal(await a.page.isVisible('#guildExitBtn'), false, 'the owner cannot leave');
    await a.page.click('#deleteGuildSettingsBtn');
    await toast(a.page, 'Сервер удалён');
    await railRow(a.page, 'Кухня').waitFor({ state: 'detached' });
    await railRow(b.page, 'Кухня').waitFor({ state: 'detached', timeout: 15000 });
    await b.page.waitForSelector('#mrFriendsPage', { state: 'visible' });
    assert.equal(await b.page.textContent('#chatRoomName'), 'Выбери друга или текстовый канал');
    assert.deepEqual(a.consoleErrors.filter((e) => !/favicon|app-icon/.test(e)), []);
    assert.deepEqual(b.consoleErrors.filter((e) => !/favicon|app-icon/.test(e)), []);
  });
});
