// Profiles between two real users: A crops an avatar and B sees it live; bad pictures and
// oversized texts are refused by the page and by the server; the profile dialog in both themes.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { api, befriend, registerUser } from '../support/server.mjs';
import { startStack, signInPage, serverMissing } from './page-session.mjs';
import { setTheme } from '../support/appearance.mjs';

const SHOTS = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../.test-output/screenshots');
const toastText = (page, text) => page.locator('#toast.show', { hasText: text }).waitFor();

// A 400×300 PNG drawn by the page itself: left half green, right half blue.
async function pngFile(page) {
  const data = await page.evaluate(() => {
    const canvas = document.createElement('canvas');
    canvas.width = 400;
    canvas.height = 300;
    const context = canvas.getContext('2d');
    context.fillStyle = '#18a058';
    context.fillRect(0, 0, 200, 300);
    context.fillStyle = '#2050e0';
    context.fillRect(200, 0, 200, 300);
    return canvas.toDataURL('image/png');
  });
  return { name: 'photo.png', mimeType: 'image/png', buffer: Buffer.from(data.split(',')[1], 'base64') };
}

function openProfileOf(page, userId) {
  return page.evaluate((id) => import('/core/operations.js').then(({ operations }) => operations.openUserProfile(id)), userId);
}

// Without motion nothing in the picture is caught mid-way.
async function setStillTheme(page, theme) {
  await page.emulateMedia({ reducedMotion: 'reduce' });
  await setTheme(page, theme);
}

describe('profiles between two users', { skip: serverMissing }, () => {
  let stack;
  before(async () => {
    stack = await startStack();
    fs.mkdirSync(SHOTS, { recursive: true });
  });
  after(async () => { await stack?.stop(); });

  test('A crops an avatar; B sees it after the push without a reload', async () => {
    const anna = await registerUser(stack.server, { nickname: 'Анна Аватарова' });
    const boris = await registerUser(stack.server, { nickname: 'Борис Зритель' });
    await befriend(stack.server, anna, boris);
    const a = await signInPage(stack, anna);
    const b = await signInPage(stack, boris);
    const annaOnB = b.page.locator(`#friendsList [data-mr-avatar-user="${anna.user.id}"]`);
    await annaOnB.waitFor();
    assert.equal(await annaOnB.textContent(), 'АА', 'initials before any picture');
    await b.page.evaluate(() => { window.__noReload = true; });

    await a.page.click('#profileButton');
    await a.page.waitForSelector('#profileModal:not([hidden])');
    await a.page.waitForFunction(() => document.activeElement?.id === 'profileNameInput');
    await a.page.setInputFiles('#profileAvatarInput', await pngFile(a.page));
    await a.page.waitForSelector('#mrAvatarCropModal:not([hidden])');
    assert.equal(await a.page.inputValue('#mrAvatarCropZoom'), '1');
    await a.page.screenshot({ path: path.join(SHOTS, 'avatar-cropper-dark.png') });

    // Dragging left moves the square right (the picture follows the pointer); no vertical room at zoom 1.
    const box = await a.page.locator('#mrAvatarCropCanvas').boundingBox();
    await a.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await a.page.mouse.down();
    await a.page.mouse.move(box.x + box.width / 2 - 40, box.y + box.height / 2 - 40, { steps: 4 });
    await a.page.mouse.up();
    assert.ok(Number(await a.page.inputValue('#mrAvatarCropX')) > 50);
    assert.equal(await a.page.inputValue('#mrAvatarCropY'), '50');
    await a.page.click('#mrAvatarCropReset');
    assert.equal(await a.page.inputValue('#mrAvatarCropX'), '50');
    await a.page.click('#mrAvatarCropApply');
    await a.page.waitForSelector('#mrAvatarCropModal', { state: 'hidden' });
    assert.equal(await a.page.locator('#profileAvatarPreview.has-image').count(), 1);
    await setStillTheme(a.page, 'light');
    await a.page.screenshot({ path: path.join(SHOTS, 'profile-editor-light.png') });

    await a.page.click('#saveProfileBtn');
    await toastText(a.page, 'Профиль сохранён');
    assert.equal(await a.page.isHidden('#profileModal'), true);
    // The server keeps the picture and hands out its address, which the page puts on the server's base.
    const avatar = await a.page.getAttribute('#myAvatar', 'data-avatar-src');
    assert.ok(avatar.startsWith(`${stack.server.url}/uploads/`), avatar);
    assert.match(avatar, /\/uploads\/[0-9a-f]{32}\.jpg$/);
    // Pixels of another origin cannot be read back from a canvas: the test fetches the served bytes itself.
    const served = await fetch(avatar);
    assert.equal(served.headers.get('content-type'), 'image/jpeg');
    const inline = `data:image/jpeg;base64,${Buffer.from(await served.arrayBuffer()).toString('base64')}`;
    const size = await a.page.evaluate(async (src) => {
      const image = new Image();
      image.src = src;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = 192;
      canvas.height = 192;
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      // The centred square of a green|blue picture: green left, blue right.
      const left = context.getImageData(20, 96, 1, 1).data;
      const right = context.getImageData(172, 96, 1, 1).data;
      return { width: image.naturalWidth, height: image.naturalHeight, left: [...left], right: [...right] };
    }, inline);
    assert.equal(size.width, 192);
    assert.equal(size.height, 192);
    assert.ok(size.left[1] > size.left[2], `green on the left: ${size.left}`);
    assert.ok(size.right[2] > size.right[1], `blue on the right: ${size.right}`);

    await b.page.locator(`#friendsList [data-mr-avatar-user="${anna.user.id}"].has-image`).waitFor({ timeout: 15000 });
    assert.equal(await annaOnB.getAttribute('data-avatar-src'), avatar);
    assert.equal(await annaOnB.textContent(), '');
    // A plain image load without the key or a session, as the painted background makes it.
    assert.equal(await b.page.evaluate(async (src) => {
      const image = new Image();
      image.src = src;
      await image.decode();
      return image.naturalWidth;
    }, avatar), 192);
    assert.equal(await b.page.evaluate(() => window.__noReload), true, 'no reload on B');

    // B looks at A: the picture, the name and the actions of a friend, in both themes.
    await openProfileOf(b.page, anna.user.id);
    await b.page.locator('#viewUserName', { hasText: 'Анна Аватарова' }).waitFor();
    assert.equal(await b.page.getAttribute('#viewUserAvatar', 'data-avatar-src'), avatar);
    assert.deepEqual(await b.page.locator('#viewUserActions button').allTextContents(), ['Написать', 'Удалить из друзей']);
    assert.equal(await b.page.textContent('#viewUserOnline'), '● Онлайн');
    await b.page.screenshot({ path: path.join(SHOTS, 'profile-dialog-dark.png') });
    await setStillTheme(b.page, 'light');
    await b.page.screenshot({ path: path.join(SHOTS, 'profile-dialog-light.png') });
    // The avatar opens full-window above the dialog; Escape closes the picture first, then the dialog.
    await b.page.focus('#viewUserAvatar');
    await b.page.keyboard.press('Enter');
    await b.page.waitForSelector('#imageViewer', { state: 'visible' });
    await b.page.waitForFunction(() => document.getElementById('imageViewerImg').naturalWidth === 192);
    await b.page.keyboard.press('Escape');
    await b.page.waitForSelector('#imageViewer', { state: 'hidden' });
    assert.equal(await b.page.isVisible('#userProfileModal'), true);
    await b.page.keyboard.press('Escape');
    await b.page.waitForSelector('#userProfileModal', { state: 'hidden' });
  });

  test('bad pictures and oversized texts are refused; nothing changes', async () => {
    const vera = await registerUser(stack.server, { login: 'vera', nickname: 'Вера Проверка' });
    const v = await signInPage(stack, vera);
    await v.page.click('#profileButton');
    await v.page.waitForSelector('#profileModal:not([hidden])');

    await v.page.setInputFiles('#profileAvatarInput', { name: 'broken.png', mimeType: 'image/png', buffer: Buffer.from('not a picture at all') });
    await toastText(v.page, 'Не удалось открыть изображение');
    assert.equal(await v.page.isHidden('#mrAvatarCropModal'), true);
    assert.equal(await v.page.locator('#profileAvatarPreview.has-image').count(), 0);
    assert.equal(await v.page.inputValue('#profileAvatarInput'), '', 'the picker is emptied for another try');

    const cases = [
      ['#profileNameInput', 'VERA', 'Логин и никнейм должны отличаться'],
      ['#profileNameInput', 'н'.repeat(33), 'Никнейм должен быть не длиннее 32 символов'],
      ['#profileAboutInput', 'о'.repeat(241), 'Текст «О себе» должен быть не длиннее 240 символов'],
    ];
    for (const [field, value, message] of cases) {
      // Past the field's own limit, as a pasted or restored value could be.
      await v.page.evaluate(([selector, text]) => { document.querySelector(selector).value = text; }, [field, value]);
      await v.page.click('#saveProfileBtn');
      await toastText(v.page, message);
      await v.page.evaluate((selector) => { const el = document.querySelector(selector); el.value = el.id === 'profileNameInput' ? 'Вера Проверка' : ''; }, field);
    }
    assert.equal(await v.page.isVisible('#profileModal'), true, 'the editor stays open with the input');
    const me = await api(stack.server, 'GET', '/api/auth/me', { token: vera.token });
    assert.equal(me.body.user.nickname, 'Вера Проверка');
    assert.equal(me.body.user.about, '');

    // The server refuses the same on its own, with texts fit to show.
    const refusals = [
      [{ nickname: 'н'.repeat(33) }, 'Никнейм должен быть не длиннее 32 символов'],
      [{ nickname: 'Vera' }, 'Логин и никнейм должны отличаться'],
      [{ about: 'о'.repeat(241) }, 'Текст «О себе» должен быть не длиннее 240 символов'],
      [{ activityType: 'playing', activityText: 'и'.repeat(81) }, 'Активность должна быть не длиннее 80 символов'],
      [{ avatar: 'https://elsewhere.test/a.png' }, 'Недопустимый аватар'],
    ];
    for (const [change, detail] of refusals) {
      const body = { nickname: 'Вера Проверка', avatar: '', about: '', activityType: '', activityText: '', ...change };
      const res = await api(stack.server, 'PATCH', '/api/auth/profile', { token: vera.token, body });
      assert.equal(res.status, 400, JSON.stringify(change));
      assert.equal(res.body.detail, detail);
    }
  });
});
