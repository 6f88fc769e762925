// The picture viewer: the zoom and pan maths, the same maths driven by real events on the viewer's
// markup, and opening and closing it.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { loadIndexPage } from './page-fixture.mjs';
import { buildUi } from '../../core/shared.js';
import {
  wheelZoom, buttonZoom, doubleClickZoom, gestureBase, gestureMove, initImageZoom,
} from '../../image-zoom.js';
import { createImageViewer } from '../../chat/image-viewer.js';

function assertView(actual, [zoom, x, y], label) {
  const near = (a, b) => Math.abs(a - b) < 1e-9;
  assert.ok(near(actual.zoom, zoom) && near(actual.x, x) && near(actual.y, y), `${label}: ${JSON.stringify(actual)} is not ${[zoom, x, y]}`);
}

const view = (zoom, x = 0, y = 0) => ({ zoom, x, y });
const points = (...pairs) => pairs.map(([x, y]) => ({ x, y }));

describe('zoom maths', () => {
  test('pinch and pan from a gesture base', () => {
    const cases = [
      // [label, pointers at the start, view at the start, pointers now, expected zoom, x, y]
      ['fingers from 2 to 8 cm at zoom 1', points([0, 0], [2, 0]), view(1), points([0, 0], [8, 0]), [4, 3, 0]],
      ['spread past the top', points([0, 0], [2, 0]), view(2), points([0, 0], [20, 0]), [6, 9, 0]],
      ['pinched in below 1: back in place', points([0, 0], [8, 0]), view(1.5, 30, 40), points([0, 0], [2, 0]), [1, 0, 0]],
      ['one finger pans a zoomed picture', points([10, 10]), view(2, 5, 5), points([30, 0]), [2, 25, -5]],
      ['one finger cannot move an unzoomed picture', points([10, 10]), view(1), points([90, 90]), [1, 0, 0]],
      ['only the first two pointers count', points([0, 0], [2, 0], [100, 100]), view(1), points([0, 0], [4, 0], [500, 500]), [2, 1, 0]],
    ];
    for (const [label, start, before, now, expected] of cases) {
      assertView(gestureMove(gestureBase(start, before), now), expected, label);
    }
  });

  test('wheel, buttons and double click stay between 1 and 6', () => {
    const cases = [
      ['wheel up at 6', wheelZoom(view(6, 4, 4), -100), [6, 4, 4]],
      ['wheel up at 1', wheelZoom(view(1), -1), [1.2, 0, 0]],
      ['wheel down at 2 keeps the offsets', wheelZoom(view(2.4, 7, 8), 100), [2, 7, 8]],
      ['wheel down at 1.1 resets the offsets', wheelZoom(view(1.1, 7, 8), 3), [1, 0, 0]],
      ['no wheel movement', wheelZoom(view(3, 1, 2), 0), [3, 1, 2]],
      ['+ at 1', buttonZoom(view(1), 'in'), [1.4, 0, 0]],
      ['+ at 5', buttonZoom(view(5, 1, 1), 'in'), [6, 1, 1]],
      ['− at 1.4', buttonZoom(view(1.4, 9, 9), 'out'), [1, 0, 0]],
      ['− at 1', buttonZoom(view(1), 'out'), [1, 0, 0]],
      ['Сброс', buttonZoom(view(5, 9, 9), 'reset'), [1, 0, 0]],
      ['double click at 1', doubleClickZoom(view(1)), [2.5, 0, 0]],
      ['double click when zoomed', doubleClickZoom(view(3, 9, 9)), [1, 0, 0]],
    ];
    for (const [label, actual, expected] of cases) assertView(actual, expected, label);
  });
});

function viewerPage() {
  const window = loadIndexPage();
  const ui = buildUi(window.document);
  const zoom = initImageZoom(ui.imageViewer, ui.imageViewerImg);
  const viewer = createImageViewer({ ui, serverAssetUrl: (path) => (path ? `http://127.0.0.1:9/${path.replace(/^\//, '')}` : '') });
  const pointer = (type, pointerId, clientX, clientY) => {
    const event = new window.MouseEvent(type, { bubbles: true, cancelable: true, clientX, clientY });
    Object.defineProperty(event, 'pointerId', { value: pointerId });
    ui.imageViewerImg.dispatchEvent(event);
    return event;
  };
  return { window, ui, zoom, viewer, pointer };
}

describe('the viewer', () => {
  test('opens a server picture, and closes by its button or the backdrop but not by the picture', () => {
    const { window, ui, viewer } = viewerPage();
    viewer.openChatImage('');
    assert.equal(ui.imageViewer.hidden, true, 'nothing to show, nothing opens');
    const click = (node) => node.dispatchEvent(new window.MouseEvent('click', { bubbles: true }));
    for (const close of [ui.closeImageViewer, ui.imageViewer]) {
      viewer.openChatImage('/uploads/a.jpg');
      assert.equal(ui.imageViewer.hidden, false);
      assert.equal(ui.imageViewerImg.getAttribute('src'), 'http://127.0.0.1:9/uploads/a.jpg');
      assert.equal(ui.imageViewerImg.alt, 'Фото из чата');
      click(ui.imageViewerImg);
      click(ui.imageViewer.querySelector('[data-image-zoom="in"]'));
      assert.equal(ui.imageViewer.hidden, false);
      click(close);
      assert.equal(ui.imageViewer.hidden, true);
      assert.equal(ui.imageViewerImg.hasAttribute('src'), false);
    }
    assert.equal(ui.closeImageViewer.textContent, '×');
    assert.equal(ui.closeImageViewer.title, 'Закрыть');
    assert.deepEqual([...ui.imageViewer.querySelectorAll('.mr-image-tools button')].map((b) => b.textContent), ['−', 'Сброс', '+']);
  });

  test('wheel, tools, pinch and a new picture move the shown image', () => {
    const { window, ui, zoom, pointer } = viewerPage();
    const image = ui.imageViewerImg;
    const wheel = new window.WheelEvent('wheel', { deltaY: -120, cancelable: true, bubbles: true });
    image.dispatchEvent(wheel);
    assert.equal(wheel.defaultPrevented, true, 'the page itself does not scroll');
    assert.equal(image.style.transform, 'translate(0px, 0px) scale(1.2)');
    ui.imageViewer.querySelector('[data-image-zoom="reset"]').click();
    assert.equal(image.style.transform, 'translate(0px, 0px) scale(1)');

    pointer('pointerdown', 1, 100, 100);
    pointer('pointerdown', 2, 120, 100);
    pointer('pointermove', 2, 180, 100);
    assertView(zoom.view, [4, 30, 0], 'two pointers spread from 20 to 80');
    pointer('pointerup', 2, 180, 100);
    pointer('pointermove', 1, 90, 110);
    assertView(zoom.view, [4, 20, 10], 'the remaining pointer pans from a new base');
    pointer('pointermove', 7, 0, 0);
    assertView(zoom.view, [4, 20, 10], 'an unknown pointer is ignored');
    assert.ok(ui.imageViewer.classList.contains('zoomed'));

    image.dispatchEvent(new window.Event('load'));
    assertView(zoom.view, [1, 0, 0], 'a new picture starts unzoomed');
    pointer('pointermove', 1, 300, 300);
    assertView(zoom.view, [1, 0, 0], 'and forgets the pointers');
    image.dispatchEvent(new window.MouseEvent('dblclick', { bubbles: true }));
    assertView(zoom.view, [2.5, 0, 0], 'double click');
    const drag = new window.Event('dragstart', { cancelable: true });
    image.dispatchEvent(drag);
    assert.equal(drag.defaultPrevented, true, 'the picture cannot be dragged out');
  });
});
