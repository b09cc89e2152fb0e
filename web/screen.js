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
    this.cursorDrawn = false;  // the cursor's layer has the cursor on it
    this.onDraw = null;    // called after each change of the picture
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
    this.drawn();
  }

  takeFrame({ width, height, palette, pixels }) {
    const frame = new ImageData(width, height);
    paintFrame(frame.data, pixels, palette);
    this.cells = null;
    this.resize(width, height);
    this.context.putImageData(frame, 0, 0);
    this.drawCursor();
    this.drawn();
  }

  // A cursor that moves shows at once, whatever the blink's phase.
  takeCursor({ row, column, shown, start, end }) {
    this.cursor = { row, column, shown, start, end };
    this.cursorOn = true;
    if (this.drawCursor()) this.drawn();
  }

  blink() {
    this.cursorOn = !this.cursorOn;
    if (this.drawCursor()) this.drawn();
  }

  resize(width, height) {
    for (const canvas of [this.canvas, this.cursorCanvas])
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
        this.cursorDrawn = false;  // a new size empties a canvas
      }
  }

  // The cursor in the colour of the character under it; whether the layer
  // changed.  A layer that stays empty (a chart, a hidden cursor) is no
  // change, so a blink there redraws nothing.
  drawCursor() {
    const layer = this.cursorCanvas, context = this.cursorContext;
    const box = this.cells && this.palette && this.cursorOn
      ? cursorBox(this.cursor, this.columns, this.rows) : null;
    if (!box && !this.cursorDrawn) return false;
    context.clearRect(0, 0, layer.width, layer.height);
    this.cursorDrawn = box !== null;
    if (box) {
      const under = this.cursor.row * this.columns + this.cursor.column;
      const attribute = this.cells[under * CellBytes + 1];
      const [r, g, b] = this.palette[attribute & ForegroundMask];
      context.fillStyle = 'rgb(' + r + ',' + g + ',' + b + ')';
      context.fillRect(box.x, box.y, box.width, box.height);
    }
    return true;
  }

  // Tells whoever shows the canvases that the picture changed.
  drawn() {
    if (this.onDraw) this.onDraw();
  }
}

// The display's size in the window: the largest 4:3 box beside the rest
// of the page (a column `panelWidth` wide) or above it (the key row,
// `rowHeight` high, stays in sight below; the rest scrolls), in whole CSS
// pixels; `gap` is the room kept around the box beside the column.  In a
// window too small for it the display keeps a size to be seen at (the
// page scrolls).
const SmallestWidth = 160;
export function displayBox({ width, height }, { panelWidth, rowHeight, gap }) {
  const fit = (w, h) => {
    const fitted = Math.max(SmallestWidth, Math.floor(Math.min(w, (h * 4) / 3)));
    return { width: fitted, height: Math.floor((fitted * 3) / 4) };
  };
  const beside = fit(width - panelWidth - 3 * gap, height - 2 * gap);
  const above = fit(width, height - rowHeight - gap);
  return beside.width > above.width ? { layout: 'beside', ...beside }
                                    : { layout: 'above', ...above };
}

// How much of the box a picture in whole steps may leave empty before it
// is drawn over the whole box instead.
const MostWaste = 0.25;

// Where the picture (`source` pixels) goes in the display box (CSS pixels,
// `ratio` device pixels to one).  In whole steps of device pixels where
// that fills at least three quarters of the box: the browser scales it
// with image-rendering: pixelated.  Otherwise a canvas of the box's device
// pixels that the page draws itself (see View).  A step may be taller than
// wide, as the monitor drew its 400 text lines over its 4:3 face, but no
// taller than the box's own proportion asks.
export function placePicture(box, source, ratio) {
  const deviceWidth = Math.round(box.width * ratio), deviceHeight = Math.round(box.height * ratio);
  const ideal = (deviceHeight / source.height) / (deviceWidth / source.width);
  const low = Math.min(1, ideal), high = Math.max(1, ideal), slack = 1e-9;
  let best = null;
  for (let across = 1; across * source.width <= deviceWidth; ++across) {
    const down = Math.min(Math.floor(deviceHeight / source.height), Math.floor(across * high + slack));
    if (down < 1 || down < Math.ceil(across * low - slack)) continue;
    if (!best || across * down > best.across * best.down) best = { across, down };
  }
  const filled = best ? (best.across * source.width * best.down * source.height) /
                        (deviceWidth * deviceHeight) : 0;
  if (best && 1 - filled <= MostWaste) {
    const w = best.across * source.width, h = best.down * source.height;
    return { whole: true, steps: [best.across, best.down], width: w / ratio, height: h / ratio,
             left: Math.floor((deviceWidth - w) / 2) / ratio,
             top: Math.floor((deviceHeight - h) / 2) / ratio, deviceWidth: w, deviceHeight: h };
  }
  return { whole: false, width: deviceWidth / ratio, height: deviceHeight / ratio, left: 0, top: 0,
           deviceWidth, deviceHeight };
}

// The display on the page: the screen's two canvases scaled by the
// browser in whole steps, or, where whole steps do not fit, drawn by the
// page onto a canvas of device pixels.  Drawn larger: first blown up in
// whole steps to twice the box's size without smoothing, then brought
// down to it with bilinear smoothing, which blends only the thin seam
// where two of the program's pixels meet: every pixel keeps the width of
// its neighbours and sharp edges (a plain smoothed scaling blurs each
// glyph; nearest-pixel scaling makes some strokes a device pixel wider
// than others).  Drawn smaller, the screen is smoothed down as it comes.
// The two canvases keep the program's own pixels (and the picture's
// place) either way.
const StepsPastTheBox = 2;
const MostStepPixels = 8 * 1024 * 1024;  // the blown-up picture's size at most
export class View {
  constructor(box, screen, viewCanvas) {
    this.box = box;
    this.screen = screen;
    this.view = viewCanvas;
    this.size = { width: 0, height: 0 };
    this.ratio = 1;
    this.placed = null;    // placePicture's answer for the present picture
    this.source = null;    // the picture's size it was placed for
    this.steps = null;     // the canvas of the first, unsmoothed steps
    this.pending = false;
    screen.onDraw = () => this.changed();
  }

  fit(width, height, ratio) {
    this.size = { width, height };
    this.ratio = ratio;
    this.box.style.width = width + 'px';
    this.box.style.height = height + 'px';
    this.place();
  }

  place() {
    const source = { width: this.screen.canvas.width, height: this.screen.canvas.height };
    const at = placePicture(this.size, source, this.ratio);
    this.placed = at;
    this.source = source;
    for (const canvas of [this.screen.canvas, this.screen.cursorCanvas, this.view]) {
      canvas.style.left = at.left + 'px';
      canvas.style.top = at.top + 'px';
      canvas.style.width = at.width + 'px';
      canvas.style.height = at.height + 'px';
    }
    this.box.dataset.scaling = at.whole ? 'whole' : 'drawn';
    this.view.hidden = at.whole;
    if (at.whole) {
      this.steps = null;  // up to MostStepPixels, not kept for nothing
    } else {
      this.view.width = at.deviceWidth;
      this.view.height = at.deviceHeight;
      this.draw();
    }
  }

  changed() {
    const canvas = this.screen.canvas;
    if (!this.source || canvas.width !== this.source.width || canvas.height !== this.source.height)
      this.place();
    else if (!this.placed.whole && !this.pending) {
      // Several changes within one frame are drawn once.
      this.pending = true;
      requestAnimationFrame(() => {
        this.pending = false;
        this.draw();
      });
    }
  }

  draw() {
    if (this.placed.whole) return;
    const { width, height } = this.source;
    const context = this.view.getContext('2d');
    context.imageSmoothingEnabled = true;
    if (this.view.width < width || this.view.height < height) {
      context.imageSmoothingQuality = 'high';
      context.drawImage(this.screen.canvas, 0, 0, this.view.width, this.view.height);
      context.drawImage(this.screen.cursorCanvas, 0, 0, this.view.width, this.view.height);
      return;
    }
    const stepsFor = (past) => [Math.ceil((past * this.view.width) / width),
                                Math.ceil((past * this.view.height) / height)];
    let [across, down] = stepsFor(StepsPastTheBox);
    if (across * down * width * height > MostStepPixels) [across, down] = stepsFor(1);
    if (!this.steps) this.steps = document.createElement('canvas');
    const steps = this.steps;
    if (steps.width !== width * across || steps.height !== height * down) {
      steps.width = width * across;
      steps.height = height * down;
    }
    const stepped = steps.getContext('2d');
    stepped.imageSmoothingEnabled = false;
    stepped.drawImage(this.screen.canvas, 0, 0, steps.width, steps.height);
    stepped.drawImage(this.screen.cursorCanvas, 0, 0, steps.width, steps.height);
    context.imageSmoothingQuality = 'low';
    context.drawImage(steps, 0, 0, this.view.width, this.view.height);
  }

}
