// The emulated display on the page's two canvases, drawn exactly as the
// program's PNG screenshots are: the text screen from its cells with the
// ROM font, or a graphics frame as it came, and the blinking cursor on a
// layer of its own so that a blink never redraws the screen.

import { CellBytes, GlyphHeight } from './wire.js';

export const GlyphWidth = 8;
const RgbaBytes = 4;
const Opaque = 255;

// An attribute byte: foreground the low nibble, background bits 4-6; bit 7
// (blink) is shown as its steady colours.
const ForegroundMask = 0x0f;
const BackgroundShift = 4;
const BackgroundMask = 0x07;

function putPixel(data, at, colour) {
  data[at] = colour[0];
  data[at + 1] = colour[1];
  data[at + 2] = colour[2];
  data[at + 3] = Opaque;
}

// One cell into the RGBA pixels of a text screen `columns` wide.
export function paintCell(data, columns, index, character, attribute, font, palette) {
  const fg = palette[attribute & ForegroundMask];
  const bg = palette[(attribute >> BackgroundShift) & BackgroundMask];
  const x0 = (index % columns) * GlyphWidth, y0 = Math.floor(index / columns) * GlyphHeight;
  const stride = columns * GlyphWidth * RgbaBytes;
  for (let y = 0; y < GlyphHeight; ++y) {
    const bits = font[character * GlyphHeight + y];
    let at = (y0 + y) * stride + x0 * RgbaBytes;
    for (let x = 0; x < GlyphWidth; ++x, at += RgbaBytes)
      putPixel(data, at, bits & (0x80 >> x) ? fg : bg);
  }
}

// A frame's colour indices into RGBA pixels.
export function paintFrame(data, pixels, palette) {
  for (let i = 0; i < pixels.length; ++i) putPixel(data, i * RgbaBytes, palette[pixels[i]]);
}

// Where the cursor's lines lie in pixels, or null where there is none to see.
export function cursorBox(cursor, columns, rows) {
  if (!cursor.shown || cursor.row >= rows || cursor.column >= columns) return null;
  const last = GlyphHeight - 1;
  const start = Math.min(cursor.start, last), end = Math.min(cursor.end, last);
  if (start > end) return null;
  return { x: cursor.column * GlyphWidth, y: cursor.row * GlyphHeight + start,
           width: GlyphWidth, height: end - start + 1 };
}

export class Screen {
  constructor(screenCanvas, cursorCanvas) {
    this.canvas = screenCanvas;
    this.cursorCanvas = cursorCanvas;
    this.context = screenCanvas.getContext('2d');
    this.cursorContext = cursorCanvas.getContext('2d');
    this.font = null;      // Glyphs x GlyphHeight bytes
    this.palette = null;   // the 16 text colours as [r, g, b]
    this.columns = 0;
    this.rows = 0;
    this.cells = null;     // columns x rows x (character, attribute); null on graphics
    this.image = null;     // the text screen's pixels
    this.cursor = { row: 0, column: 0, shown: false, start: 0, end: 0 };
    this.cursorOn = true;  // the blink's phase
  }

  hello({ font, palette }) {
    this.font = font;
    this.palette = palette;
  }

  // Changed cells; a new size (or the end of graphics) starts a fresh screen.
  takeCells({ columns, rows, runs }) {
    if (!this.cells || columns !== this.columns || rows !== this.rows) {
      this.columns = columns;
      this.rows = rows;
      this.cells = new Uint8Array(columns * rows * CellBytes);
      this.image = new ImageData(columns * GlyphWidth, rows * GlyphHeight);
    }
    for (const { first, cells } of runs) {
      this.cells.set(cells, first * CellBytes);
      if (!this.font || !this.palette) continue;
      for (let i = first; i < first + cells.length / CellBytes; ++i)
        paintCell(this.image.data, columns, i, this.cells[i * CellBytes],
                  this.cells[i * CellBytes + 1], this.font, this.palette);
    }
    this.resize(this.image.width, this.image.height);
    this.context.putImageData(this.image, 0, 0);
    this.drawCursor();
  }

  takeFrame({ width, height, palette, pixels }) {
    const frame = new ImageData(width, height);
    paintFrame(frame.data, pixels, palette);
    this.cells = null;
    this.resize(width, height);
    this.context.putImageData(frame, 0, 0);
    this.drawCursor();
  }

  // A cursor that moves shows at once, whatever the blink's phase.
  takeCursor({ row, column, shown, start, end }) {
    this.cursor = { row, column, shown, start, end };
    this.cursorOn = true;
    this.drawCursor();
  }

  blink() {
    this.cursorOn = !this.cursorOn;
    this.drawCursor();
  }

  resize(width, height) {
    for (const canvas of [this.canvas, this.cursorCanvas])
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
      }
  }

  // The cursor in the colour of the character under it.
  drawCursor() {
    const layer = this.cursorCanvas, context = this.cursorContext;
    context.clearRect(0, 0, layer.width, layer.height);
    if (!this.cells || !this.palette || !this.cursorOn) return;
    const box = cursorBox(this.cursor, this.columns, this.rows);
    if (!box) return;
    const under = this.cursor.row * this.columns + this.cursor.column;
    const attribute = this.cells[under * CellBytes + 1];
    const [r, g, b] = this.palette[attribute & ForegroundMask];
    context.fillStyle = 'rgb(' + r + ',' + g + ',' + b + ')';
    context.fillRect(box.x, box.y, box.width, box.height);
  }
}
