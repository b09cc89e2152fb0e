// What the server sends the page, decoded, and the key words the page sends
// back.  A message from the server is a run of sections, each
// [u8 section][u32 length][payload], little-endian throughout.  Decoding
// never fails: a section that does not hold what its kind promises is left
// out and named in `faults`, so one bad section cannot stop the page from
// taking the rest, and nothing half-read ever reaches the screen.  A frame's
// pixels come deflated and the browser's own DecompressionStream inflates
// them, so decoding a message is asynchronous.

export const Section = Object.freeze({
  Hello: 1,    // the 8x16 font and the 16 text colours
  Cells: 2,    // u8 columns, u8 rows, then runs of changed cells
  Cursor: 3,   // u8 row, column, shown, start line, end line
  Frame: 4,    // a graphics screen: u16 width, u16 height, palette, packed pixels deflated
  Text: 5,     // the screen as UTF-8 text (the chart's title on a chart)
  Files: 6,    // the session's file names, one per line
  Ended: 7,    // why the session ended, then the program's last console words
  Waiting: 8,  // u32: how many times the program has waited for a key
});

export const Glyphs = 256;
export const GlyphHeight = 16;  // bytes of one glyph: a row of 8 pixels each
export const Colours = 16;      // of the text attributes and of a frame alike

const PaletteBytes = Colours * 3;
const HelloBytes = Glyphs * GlyphHeight + PaletteBytes;
const CellsHeaderBytes = 1 + 1;
const CellRunHeaderBytes = 2 + 2;
export const CellBytes = 2;     // character, attribute
const CursorBytes = 5;
const FrameHeaderBytes = 2 + 2 + PaletteBytes;
const WaitingBytes = 4;

// A packed pixel byte: the colour index in the high nibble, the run length
// less one in the low nibble.  The runs travel as one zlib stream (RFC 1950,
// DecompressionStream's 'deflate').
const RunColourShift = 4;
const RunLengthMask = 0x0f;
const RunsFormat = 'deflate';

// Thrown inside the decoders only, when a field lies past its section's end.
class Short extends Error {}

// Reads named fields one after another; past the end it throws `Short`.
class Reader {
  constructor(bytes) {
    this.bytes = bytes;
    this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    this.at = 0;
  }
  get left() { return this.bytes.length - this.at; }
  take(count) {
    if (count > this.left) throw new Short();
    const at = this.at;
    this.at += count;
    return at;
  }
  u8() { return this.bytes[this.take(1)]; }
  u16() { return this.view.getUint16(this.take(2), true); }
  u32() { return this.view.getUint32(this.take(4), true); }
  bytesOf(count) {
    const at = this.take(count);
    return this.bytes.subarray(at, at + count);
  }
  rest() { return this.bytesOf(this.left); }
}

const text = new TextDecoder('utf-8');  // not fatal: a bad byte becomes U+FFFD

// The runs of a frame of `count` pixels inflated, or a string saying why
// not.  Every run is a pixel at least, so inflating stops past `count`
// bytes however far the stream would go.
async function inflateRuns(deflated, count) {
  const reader = new Blob([deflated]).stream()
    .pipeThrough(new DecompressionStream(RunsFormat)).getReader();
  const chunks = [];
  let size = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      size += value.length;
      if (size > count) {
        reader.cancel().catch(() => {});
        return 'runs of more than ' + count + ' bytes for a frame of ' + count;
      }
      chunks.push(value);
    }
  } catch (e) {
    return 'runs that do not inflate (' + e.message + ')';
  }
  const runs = new Uint8Array(size);
  let at = 0;
  for (const chunk of chunks) {
    runs.set(chunk, at);
    at += chunk.length;
  }
  return runs;
}

function palette(reader) {
  const colours = [];
  for (let i = 0; i < Colours; ++i) colours.push([reader.u8(), reader.u8(), reader.u8()]);
  return colours;
}

// Each decoder returns the section's fields, or a string saying what is
// wrong with it.
const decoders = {
  [Section.Hello](reader) {
    if (reader.left !== HelloBytes) return 'a hello of ' + reader.left + ' bytes';
    return { font: reader.bytesOf(Glyphs * GlyphHeight).slice(), palette: palette(reader) };
  },

  [Section.Cells](reader) {
    const columns = reader.u8(), rows = reader.u8();
    if (columns === 0 || rows === 0) return 'a text screen of ' + columns + 'x' + rows;
    const runs = [];
    while (reader.left > 0) {
      const first = reader.u16(), count = reader.u16();
      if (first + count > columns * rows)
        return 'cells ' + first + '..' + (first + count) + ' on a screen of ' + columns * rows;
      runs.push({ first, cells: reader.bytesOf(count * CellBytes) });
    }
    return { columns, rows, runs };
  },

  [Section.Cursor](reader) {
    if (reader.left !== CursorBytes) return 'a cursor of ' + reader.left + ' bytes';
    return { row: reader.u8(), column: reader.u8(), shown: reader.u8() !== 0,
             start: reader.u8(), end: reader.u8() };
  },

  async [Section.Frame](reader) {
    const width = reader.u16(), height = reader.u16();
    const colours = palette(reader);
    const count = width * height;
    if (count === 0) return 'a frame of ' + width + 'x' + height;
    const packed = await inflateRuns(reader.rest(), count);
    if (typeof packed === 'string') return packed;
    // The runs must fill the frame exactly: fewer would leave pixels of
    // the frame before, more would spill.
    let filled = 0;
    for (const byte of packed) filled += (byte & RunLengthMask) + 1;
    if (filled !== count) return 'runs of ' + filled + ' pixels for a frame of ' + count;
    const pixels = new Uint8Array(count);
    let at = 0;
    for (const byte of packed) {
      const run = (byte & RunLengthMask) + 1;
      pixels.fill(byte >> RunColourShift, at, at + run);
      at += run;
    }
    return { width, height, palette: colours, pixels };
  },

  [Section.Text](reader) {
    return { text: text.decode(reader.rest()) };
  },

  [Section.Files](reader) {
    return { names: text.decode(reader.rest()).split('\n').filter((name) => name.length > 0) };
  },

  [Section.Ended](reader) {
    return { message: text.decode(reader.rest()) };
  },

  [Section.Waiting](reader) {
    if (reader.left !== WaitingBytes) return 'a wait count of ' + reader.left + ' bytes';
    return { waits: reader.u32() };
  },
};

const sectionName = (kind) => Object.keys(Section).find((name) => Section[name] === kind);

// The sections of one message in order, each { kind, ...its fields }, and
// what was wrong with the ones left out, once every section is decoded.
// Sections of kinds this page does not know are passed over; a section
// longer than the message ends it.
export async function decodeMessage(data) {
  const sections = [], faults = [];
  let bytes;
  if (data instanceof ArrayBuffer) bytes = new Uint8Array(data);
  else if (ArrayBuffer.isView(data))
    bytes = new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  else return { sections, faults: ['a message that is not binary'] };
  const message = new Reader(bytes);
  while (message.left > 0) {
    const start = message.at;
    let kind, payload;
    try {
      kind = message.u8();
      payload = message.bytesOf(message.u32());
    } catch (e) {
      faults.push('a section cut short at byte ' + start);
      break;
    }
    const decode = decoders[kind];
    if (!decode) continue;
    let fields;
    try {
      fields = await decode(new Reader(payload));
    } catch (e) {
      fields = e instanceof Short ? 'fields past its end' : String(e);
    }
    if (typeof fields === 'string') faults.push(sectionName(kind) + ': ' + fields);
    else sections.push({ kind, ...fields });
  }
  return { sections, faults };
}

// A key word as the server takes it: two bytes, low byte first.
export function encodeKeyWord(word) {
  return new Uint8Array([word & 0xff, (word >> 8) & 0xff]);
}
