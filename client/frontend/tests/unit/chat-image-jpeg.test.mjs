import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  encodingAttempts, scaledSize, fileToChatImage, ChatImageError,
  TEXT_BAD_TYPE, TEXT_TOO_LARGE, TEXT_NOT_COMPRESSIBLE,
} from '../../chat/image.js';
import { CHAT_IMAGE_DATA_MAX_CHARS, CHAT_IMAGE_INPUT_MAX } from '../../chat/image.js';

test('the ten encoding attempts lower the quality first, then shrink the side to no less than 720', () => {
  assert.deepEqual(encodingAttempts().map(({ side, quality }) => `${side}@${quality}`), [
    '1600@0.82', '1600@0.73', '1600@0.64', '1600@0.55',
    '1312@0.55', '1076@0.55', '882@0.55', '723@0.55', '720@0.55', '720@0.55',
  ]);
});

test('scaling keeps the aspect, never enlarges and keeps at least one pixel per side', () => {
  const cases = [
    [3000, 2000, 1600, { width: 1600, height: 1067 }],
    [2000, 3000, 1600, { width: 1067, height: 1600 }],
    [800, 600, 1600, { width: 800, height: 600 }],
    [10000, 1, 720, { width: 720, height: 1 }],
  ];
  for (const [w, h, side, expected] of cases) assert.deepEqual(scaledSize(w, h, side), expected, `${w}x${h} at ${side}`);
});

function fakeFile(type, size = 1000) {
  return { type, size };
}

const image = { width: 3000, height: 2000 };

test('a file of another type, or above 12 MiB, is refused before decoding', async () => {
  let decoded = 0;
  const decode = async () => { decoded += 1; return image; };
  const cases = [
    [fakeFile('image/gif'), TEXT_BAD_TYPE],
    [fakeFile('application/pdf'), TEXT_BAD_TYPE],
    [fakeFile('image/png', 13 * 1000 * 1000), TEXT_TOO_LARGE],
    [fakeFile('image/jpeg', CHAT_IMAGE_INPUT_MAX + 1), TEXT_TOO_LARGE],
  ];
  for (const [file, text] of cases) {
    await assert.rejects(fileToChatImage(file, { decode }), (error) => error instanceof ChatImageError && error.message === text);
  }
  assert.equal(decoded, 0);
  assert.equal(await fileToChatImage(null), '');
});

test('accepted types are matched in any case and a file of exactly 12 MiB is taken', async () => {
  const encode = async () => 'data:image/jpeg;base64,AAAA';
  for (const type of ['image/JPEG', 'image/png', 'IMAGE/WEBP']) {
    assert.equal(await fileToChatImage(fakeFile(type, CHAT_IMAGE_INPUT_MAX), { decode: async () => image, encode }), 'data:image/jpeg;base64,AAAA');
  }
});

test('the first encoding within 900000 characters is returned, at the size and quality of its attempt', async () => {
  const seen = [];
  const encode = async (_img, width, height, quality) => {
    seen.push([width, height, quality]);
    return seen.length < 6 ? 'x'.repeat(CHAT_IMAGE_DATA_MAX_CHARS + 1) : 'x'.repeat(CHAT_IMAGE_DATA_MAX_CHARS);
  };
  const data = await fileToChatImage(fakeFile('image/png'), { decode: async () => image, encode });
  assert.equal(data.length, CHAT_IMAGE_DATA_MAX_CHARS);
  assert.deepEqual(seen[0], [1600, 1067, 0.82]);
  assert.deepEqual(seen[4], [1312, 875, 0.55]);
  assert.deepEqual(seen[5], [1076, 717, 0.55]);
  assert.equal(seen.length, 6);
});

test('a picture that stays too large is refused after exactly ten attempts, and its bitmap is released', async () => {
  let attempts = 0;
  let closed = false;
  const bitmap = { width: 4000, height: 4000, close: () => { closed = true; } };
  const encode = async () => { attempts += 1; return 'x'.repeat(CHAT_IMAGE_DATA_MAX_CHARS + 1); };
  await assert.rejects(fileToChatImage(fakeFile('image/webp'), { decode: async () => bitmap, encode }), { message: TEXT_NOT_COMPRESSIBLE });
  assert.equal(attempts, 10);
  assert.equal(closed, true);
});

test('a file that cannot be decoded is reported as an unsupported picture', async () => {
  await assert.rejects(
    fileToChatImage(fakeFile('image/png'), { decode: async () => { throw new Error('broken'); } }),
    { message: TEXT_BAD_TYPE },
  );
});
