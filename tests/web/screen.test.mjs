// The text screen's pixels as the PNG screenshots have them: which colour
// of an attribute a glyph's bits take, where a cell lies, and where the
// cursor's lines are drawn.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { cursorBox, paintCell, paintFrame } from '../../web/screen.js';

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
