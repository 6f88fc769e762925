// The cropper dialog's paths that do not need a real canvas: refusals, cancel and one-at-a-time.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadIndexPage, flushMicrotasks } from './page-fixture.mjs';
import { createAvatarCropper } from '../../people/avatar-cropper.js';

function setup(decodeImage) {
  const window = loadIndexPage();
  // jsdom draws nothing; the dialog's own logic is what is under test here.
  window.HTMLCanvasElement.prototype.getContext = () => null;
  const modal = window.document.getElementById('mrAvatarCropModal');
  const decoded = [];
  const cropper = createAvatarCropper({ modal, decodeImage: async (file) => { decoded.push(file); return decodeImage(file); } });
  return { window, modal, cropper, decoded };
}

const file = (size = 1000) => ({ size, type: 'image/png' });

test('refusals: too large before decoding, undecodable, too many pixels; the dialog never shows', async () => {
  const cases = [
    [file(9 * 1000 * 1000), () => ({ width: 10, height: 10 }), 'Изображение больше 8 МБ', 0],
    [file(), () => { throw new Error('bad data'); }, 'Не удалось открыть изображение', 1],
    [file(), () => null, 'Не удалось открыть изображение', 1],
    [file(), () => ({ width: 7000, height: 5000, close() {} }), 'Изображение слишком большого разрешения', 1],
  ];
  for (const [picked, decode, message, decodes] of cases) {
    const t = setup(decode);
    await assert.rejects(t.cropper.cropAvatarFile(picked), { message });
    assert.equal(t.modal.hidden, true, message);
    assert.equal(t.decoded.length, decodes, message);
    assert.equal(t.cropper.isOpen(), false, 'a refusal leaves the cropper free');
  }
});

test('no file gives nothing; one cropper at a time; Escape and "Отмена" give nothing', async () => {
  const closed = [];
  const t = setup(() => ({ width: 4000, height: 3000, close: () => closed.push(true) }));
  assert.equal(await t.cropper.cropAvatarFile(null), null);

  const first = t.cropper.cropAvatarFile(file());
  await flushMicrotasks();
  assert.equal(t.modal.hidden, false);
  assert.equal(t.window.document.getElementById('mrAvatarCropZoom').value, '1');
  assert.equal(t.window.document.getElementById('mrAvatarCropX').value, '50');
  assert.equal(await t.cropper.cropAvatarFile(file()), null, 'a second one while open');
  t.modal.querySelector('input').dispatchEvent(new t.window.KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  assert.equal(await first, null);
  assert.equal(t.modal.hidden, true);
  assert.deepEqual(closed, [true], 'the decoded picture is released');

  const second = t.cropper.cropAvatarFile(file());
  await flushMicrotasks();
  t.window.document.getElementById('mrAvatarCropCancel').click();
  assert.equal(await second, null);
});

test('without its dialog element the cropper refuses to start, naming it', () => {
  for (const bindings of [{}, { modal: null }, undefined]) {
    assert.throws(() => createAvatarCropper(bindings), { name: 'TypeError', message: 'Murmelo avatar cropper needs modal' });
  }
});
