// The text screen's pixels as the PNG screenshots have them: which colour
// of an attribute a glyph's bits take, where a cell lies, and where the
// cursor's lines are drawn.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { cursorBox, displayBox, paintCell, paintFrame, placePicture } from '../../web/screen.js';

const palette = Array.from({ length: 16 }, (_, i) => [i, 100 + i, 200 + i]);
const pixel = (data, width, x, y) => [...data.subarray((y * width + x) * 4).subarray(0, 4)];

test('a cell takes its ink from the low nibble, its paper from bits 4-6, blink steady', () => {
  const columns = 2, rows = 2, width = columns * 8;
  const font = new Uint8Array(256 * 16);
  font[0xdb * 16 + 0] = 0x81;   // row 0 of the glyph: the first and last pixel set
  font[0xdb * 16 + 15] = 0xff;  // row 15: all set
  const data = new Uint8ClampedArray(width * rows * 16 * 4);
  paintCell(data, columns, 3, 0xdb, 0x9e, font, palette);  // blink, paper 1, ink 14
  const ink = [14, 114, 214, 255], paper = [1, 101, 201, 255];
  assert.deepEqual(pixel(data, width, 8, 16), ink);
  assert.deepEqual(pixel(data, width, 9, 16), paper);
  assert.deepEqual(pixel(data, width, 15, 16), ink);
  assert.deepEqual(pixel(data, width, 12, 20), paper);
  assert.deepEqual(pixel(data, width, 12, 31), ink);
  assert.deepEqual(pixel(data, width, 7, 16), [0, 0, 0, 0], 'the cell to the left untouched');
  assert.deepEqual(pixel(data, width, 8, 15), [0, 0, 0, 0], 'the cell above untouched');
});

test('a frame takes its colours from its own palette', () => {
  const data = new Uint8ClampedArray(3 * 4);
  paintFrame(data, new Uint8Array([0, 15, 7]), palette);
  assert.deepEqual([...data], [0, 100, 200, 255, 15, 115, 215, 255, 7, 107, 207, 255]);
});

test('the cursor lies on its lines of its cell, and nowhere when it cannot be seen', () => {
  const at = (row, column, start, end, shown = true) => ({ row, column, shown, start, end });
  const Cases = [
    ['an underline', at(24, 79, 14, 15), { x: 632, y: 398, width: 8, height: 2 }],
    ['a block', at(0, 0, 0, 15), { x: 0, y: 0, width: 8, height: 16 }],
    ['lines past the glyph are its last', at(1, 1, 13, 31), { x: 8, y: 29, width: 8, height: 3 }],
    ['hidden', at(0, 0, 14, 15, false), null],
    ['start below end', at(0, 0, 15, 14), null],
    ['past the last row', at(25, 0, 14, 15), null],
    ['past the last column', at(0, 80, 14, 15), null],
  ];
  for (const [name, cursor, box] of Cases) assert.deepEqual(cursorBox(cursor, 80, 25), box, name);
});

test('the display takes the largest 4:3 box beside or above the rest of the page', () => {
  const sides = { panelWidth: 300, rowHeight: 120, gap: 8 };
  const Windows = [
    // window, layout, width
    [{ width: 1920, height: 1080 }, 'beside', 1418],
    [{ width: 1280, height: 1024 }, 'above', 1194],
    [{ width: 390, height: 844 }, 'above', 390],
    [{ width: 844, height: 390 }, 'beside', 498],
    [{ width: 200, height: 100 }, 'above', 160],
  ];
  for (const [window, layout, width] of Windows) {
    const box = displayBox(window, sides);
    const where = window.width + 'x' + window.height;
    assert.deepEqual([box.layout, box.width], [layout, width], where);
    assert.equal(box.height, Math.floor(box.width * 3 / 4), where + ' is 4:3');
    const room = layout === 'beside'
      ? { width: window.width - 300 - 24, height: window.height - 16 }
      : { width: window.width, height: window.height - 128 };
    assert.ok((box.width <= room.width && box.height <= room.height) || box.width === 160,
              where + ' fits, or is as small as it gets');
  }
});

test('the picture goes in whole steps where they fill three quarters of the box', () => {
  const text = { width: 640, height: 400 }, graphics = { width: 640, height: 480 };
  const Places = [
    // name, box, picture, device pixels per CSS pixel, whole steps or null (drawn)
    ['graphics twice', { width: 1280, height: 960 }, graphics, 1, [2, 2]],
    ['text twice, black above and below', { width: 1280, height: 960 }, text, 1, [2, 2]],
    ['text left a third of the box: drawn', { width: 1418, height: 1063 }, text, 1, null],
    ['graphics with a fifth left', { width: 1418, height: 1063 }, graphics, 1, [2, 2]],
    ['text as it comes', { width: 640, height: 480 }, text, 1, [1, 1]],
    ['no taller than the monitor made it', { width: 1600, height: 1200 }, text, 1, null],
    ['taller where the monitor made it so', { width: 3200, height: 2400 }, text, 1, [5, 6]],
    ['smaller than the picture: drawn', { width: 390, height: 292 }, text, 1, null],
    ['device pixels count', { width: 700, height: 525 }, graphics, 2, [2, 2]],
    ['a phone', { width: 390, height: 292 }, text, 3, null],
  ];
  for (const [name, box, picture, ratio, steps] of Places) {
    const at = placePicture(box, picture, ratio);
    assert.deepEqual(at.whole ? at.steps : null, steps, name);
    if (at.whole) {
      assert.equal(at.deviceWidth, picture.width * steps[0], name);
      assert.equal(at.deviceHeight, picture.height * steps[1], name);
      assert.ok(1 - at.deviceWidth * at.deviceHeight / (box.width * box.height * ratio ** 2) <=
                0.25, name + ' fills three quarters');
      // Centred, on whole device pixels.
      assert.ok(Number.isInteger(at.left * ratio) && Number.isInteger(at.top * ratio), name);
      assert.ok(Math.abs(2 * at.left + at.width - box.width) <= 1 / ratio, name + ' centred');
    } else {
      assert.deepEqual([at.deviceWidth, at.deviceHeight, at.left, at.top],
                       [Math.round(box.width * ratio), Math.round(box.height * ratio), 0, 0],
                       name + ': the whole box in device pixels');
    }
  }
});
