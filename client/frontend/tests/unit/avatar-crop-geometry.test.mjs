import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  AVATAR_FILE_MAX_BYTES, CROP_TEXTS, cropSquare, dimensionsProblem, dragCrop, fileProblem, normalizeCrop,
} from '../../people/avatar-crop-geometry.js';

test('the chosen square follows zoom and both positions', () => {
  const cases = [
    // [width, height, crop, expected square]
    [4000, 3000, { zoom: 1, x: 50, y: 50 }, { side: 3000, left: 500, top: 0 }],
    [4000, 3000, { zoom: 1, x: 0, y: 100 }, { side: 3000, left: 0, top: 0 }],
    [4000, 3000, { zoom: 2, x: 100, y: 100 }, { side: 1500, left: 2500, top: 1500 }],
    [1000, 2000, { zoom: 4, x: 50, y: 25 }, { side: 250, left: 375, top: 437.5 }],
    [800, 800, { zoom: 1, x: 10, y: 90 }, { side: 800, left: 0, top: 0 }],
    // Out-of-range and broken values are held to the sliders' limits or their start values.
    [4000, 3000, { zoom: 9, x: -20, y: 250 }, { side: 750, left: 0, top: 2250 }],
    [4000, 3000, { zoom: 0.2, x: 'abc', y: Number.NaN }, { side: 3000, left: 500, top: 0 }],
  ];
  for (const [w, h, crop, expected] of cases) {
    assert.deepEqual(cropSquare(w, h, crop), expected, `${w}×${h} ${JSON.stringify(crop)}`);
  }
  assert.deepEqual(normalizeCrop({}), { zoom: 1, x: 50, y: 50 });
});

test('dragging moves the sliders against the pointer, clamped, and never along a full axis', () => {
  const cases = [
    // A 4000×3000 picture at zoom 1: the square spans the height, so only x can move.
    // 100 px on a preview shown 400 px wide: 100/400 × 3000/1000 × 100 = 75 slider points.
    [{ zoom: 1, x: 50, y: 50 }, { dx: 100, dy: 80, shownSize: 400 }, 4000, 3000, { zoom: 1, x: 0, y: 50 }],
    [{ zoom: 1, x: 50, y: 50 }, { dx: 20, dy: 0, shownSize: 400 }, 4000, 3000, { zoom: 1, x: 35, y: 50 }],
    [{ zoom: 1, x: 50, y: 50 }, { dx: -20, dy: 0, shownSize: 400 }, 4000, 3000, { zoom: 1, x: 65, y: 50 }],
    [{ zoom: 1, x: 90, y: 50 }, { dx: -400, dy: 0, shownSize: 400 }, 4000, 3000, { zoom: 1, x: 100, y: 50 }],
    // Zoom 2 on a square picture: side 500 of 1000; 50 px of 500 shown moves 10 points on both axes.
    [{ zoom: 2, x: 50, y: 50 }, { dx: 50, dy: -50, shownSize: 500 }, 1000, 1000, { zoom: 2, x: 40, y: 60 }],
    // A square picture at zoom 1 cannot move at all; a preview of no size moves nothing.
    [{ zoom: 1, x: 50, y: 50 }, { dx: 300, dy: 300, shownSize: 400 }, 800, 800, { zoom: 1, x: 50, y: 50 }],
    [{ zoom: 2, x: 50, y: 50 }, { dx: 300, dy: 300, shownSize: 0 }, 800, 800, { zoom: 2, x: 50, y: 50 }],
  ];
  for (const [crop, drag, w, h, expected] of cases) {
    const result = dragCrop(crop, drag, w, h);
    assert.equal(result.zoom, expected.zoom);
    assert.ok(Math.abs(result.x - expected.x) < 1e-9, `x ${result.x} for ${JSON.stringify(drag)}`);
    assert.ok(Math.abs(result.y - expected.y) < 1e-9, `y ${result.y} for ${JSON.stringify(drag)}`);
  }
});

test('files and pictures that are too large, or no pictures at all, are refused with their texts', () => {
  assert.equal(fileProblem({ size: 9 * 1000 * 1000 }), CROP_TEXTS.tooLarge);
  assert.equal(fileProblem({ size: AVATAR_FILE_MAX_BYTES + 1 }), 'Изображение больше 8 МБ');
  assert.equal(fileProblem({ size: AVATAR_FILE_MAX_BYTES }), '');
  assert.equal(dimensionsProblem(7000, 5000), 'Изображение слишком большого разрешения');
  assert.equal(dimensionsProblem(4000, 3000), '');
  assert.equal(dimensionsProblem(0, 100), 'Не удалось открыть изображение');
  assert.equal(dimensionsProblem(undefined, undefined), 'Не удалось открыть изображение');
});
