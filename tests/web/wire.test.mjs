// The server's messages as the page decodes them: hand-built messages of
// every section, and malformed ones, which must leave the page running
// with the sound sections taken and the bad ones named.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { deflateRawSync, deflateSync } from 'node:zlib';

import { Section, decodeMessage, encodeKeyWord } from '../../web/wire.js';

const u16 = (v) => [v & 0xff, v >> 8];
const u32 = (v) => [v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff, v >>> 24];
const utf8 = (s) => [...new TextEncoder().encode(s)];

// A section as the server frames it: kind, u32 length, payload.
const section = (kind, payload) => [kind, ...u32(payload.length), ...payload];
const message = (...sections) => new Uint8Array(sections.flat()).buffer;

const font = Array.from({ length: 4096 }, (_, i) => (i * 7) & 0xff);
const palette = Array.from({ length: 48 }, (_, i) => 255 - i);
const hello = section(Section.Hello, [...font, ...palette]);
const cells = (columns, rows, ...runs) =>
  section(Section.Cells, [columns, rows, ...runs.flatMap(([first, pairs]) =>
    [...u16(first), ...u16(pairs.length / 2), ...pairs])]);
// A frame as the server forwards it: the packed runs deflated as one zlib
// stream (`deflated` as it is, when given).
const frameOf = (width, height, deflated) =>
  section(Section.Frame, [...u16(width), ...u16(height), ...palette, ...deflated]);
const frame = (width, height, packed) => frameOf(width, height, [...deflateSync(Buffer.from(packed))]);
const waiting = (n) => section(Section.Waiting, u32(n));

test('a message of every section gives each its fields', async () => {
  const { sections, faults } = await decodeMessage(message(
    hello,
    cells(80, 25, [0, [0x41, 0x07, 0x42, 0x1f]], [1999, [0xdb, 0x4e]]),
    section(Section.Cursor, [24, 79, 1, 14, 15]),
    section(Section.Text, utf8('Größe ≤ 5\n')),
    section(Section.Files, utf8('korvelan-001.png\n\nKORVELAN.out\n')),
    waiting(0x01020304),
    section(Section.Ended, utf8('The session ended.\nBye\n'))));
  assert.deepEqual(faults, []);
  assert.deepEqual(sections.map((s) => s.kind), [Section.Hello, Section.Cells, Section.Cursor,
    Section.Text, Section.Files, Section.Waiting, Section.Ended]);
  const [h, c, cursor, text, files, waits, ended] = sections;
  assert.deepEqual([...h.font], font);
  assert.equal(h.palette.length, 16);
  assert.deepEqual(h.palette[0], [255, 254, 253]);
  assert.deepEqual(h.palette[15], [210, 209, 208]);
  assert.equal(c.columns, 80);
  assert.equal(c.rows, 25);
  assert.deepEqual(c.runs.map((r) => [r.first, [...r.cells]]),
                   [[0, [0x41, 0x07, 0x42, 0x1f]], [1999, [0xdb, 0x4e]]]);
  assert.deepEqual(cursor,
                   { kind: Section.Cursor, row: 24, column: 79, shown: true, start: 14, end: 15 });
  assert.equal(text.text, 'Größe ≤ 5\n');
  assert.deepEqual(files.names, ['korvelan-001.png', 'KORVELAN.out']);
  assert.equal(waits.waits, 0x01020304);
  assert.equal(ended.message, 'The session ended.\nBye\n');
});

test('a frame inflates and unpacks its runs into colour indices', async () => {
  // 4x2: colour 1 three times, colour 5 once, colour 15 four times.
  const { sections, faults } = await decodeMessage(message(frame(4, 2, [0x12, 0x50, 0xf3])));
  assert.deepEqual(faults, []);
  const [f] = sections;
  assert.equal(f.width, 4);
  assert.equal(f.height, 2);
  assert.deepEqual(f.palette[5], [240, 239, 238]);
  assert.deepEqual([...f.pixels], [1, 1, 1, 5, 15, 15, 15, 15]);
});

test('a chart-sized frame comes out pixel for pixel, its runs at any deflate level', async () => {
  // Thin lines of every colour on a background, as a chart is drawn.
  const width = 640, height = 480, pixels = new Uint8Array(width * height).fill(1);
  for (let y = 40; y < height; y += 37) pixels.fill(y % 16, y * width + 20, y * width + 600);
  for (let x = 30; x < width; x += 53)
    for (let y = 10; y < 470; ++y) pixels[y * width + x] = (x >> 4) % 16;
  const packed = [];
  for (let i = 0; i < pixels.length;) {
    let run = 1;
    while (run < 16 && i + run < pixels.length && pixels[i + run] === pixels[i]) ++run;
    packed.push((pixels[i] << 4) | (run - 1));
    i += run;
  }
  for (const level of [0, 1, 9]) {
    const deflated = deflateSync(Buffer.from(packed), { level });
    const { sections, faults } = await decodeMessage(message(frameOf(width, height, [...deflated]),
                                                             waiting(2)));
    assert.deepEqual(faults, [], 'level ' + level);
    assert.deepEqual(sections.map((s) => s.kind), [Section.Frame, Section.Waiting]);
    assert.ok(sections[0].pixels.every((p, i) => p === pixels[i]), 'level ' + level);
  }
});

test('a page of a Uint8Array view decodes as its own bytes', async () => {
  const bytes = new Uint8Array([0xee, 0xee, ...waiting(3), 0xee]);
  assert.deepEqual((await decodeMessage(bytes.subarray(2, 11))).sections,
                   [{ kind: Section.Waiting, waits: 3 }]);
});

// name, the message, the kinds decoded, a pattern for each fault
const Malformed = [
  ['a hello a byte short',
   message(section(Section.Hello, [...font, ...palette].slice(1)), waiting(1)),
   [Section.Waiting], [/^Hello: a hello of 4143 bytes/]],
  ['cells past the screen', message(cells(80, 25, [1999, [1, 2, 3, 4]]), waiting(1)),
   [Section.Waiting], [/^Cells: cells 1999\.\.2001 on a screen of 2000/]],
  ['a run claiming more cells than it holds',
   message(section(Section.Cells, [80, 25, ...u16(0), ...u16(3), 1, 2])),
   [], [/^Cells: fields past its end/]],
  ['a run header cut short', message(section(Section.Cells, [80, 25, 0, 0, 1])),
   [], [/^Cells: fields past its end/]],
  ['a screen of no columns', message(cells(0, 25), waiting(1)),
   [Section.Waiting], [/^Cells: a text screen of 0x25/]],
  ['cells without their size', message(section(Section.Cells, [80])),
   [], [/^Cells: fields past its end/]],
  ['a cursor of four bytes', message(section(Section.Cursor, [1, 2, 1, 14]), waiting(1)),
   [Section.Waiting], [/^Cursor: a cursor of 4 bytes/]],
  ['a frame with runs short of it', message(frame(4, 2, [0x12, 0x50])),
   [], [/^Frame: runs of 4 pixels for a frame of 8/]],
  ['a frame with runs past it', message(frame(4, 2, [0x1f])),
   [], [/^Frame: runs of 16 pixels for a frame of 8/]],
  ['a frame of no pixels', message(frame(0, 480, [])),
   [], [/^Frame: a frame of 0x480/]],
  ['a frame whose runs are not deflated', message(frameOf(4, 2, [0x12, 0x50, 0xf3]), waiting(1)),
   [Section.Waiting], [/^Frame: runs that do not inflate/]],
  ['a frame of raw deflate without zlib\'s frame',
   message(frameOf(4, 2, [...deflateRawSync(Buffer.from([0x12, 0x50, 0xf3]))])),
   [], [/^Frame: runs that do not inflate/]],
  ['a frame whose stream is cut short',
   message(frameOf(4, 2, [...deflateSync(Buffer.from([0x12, 0x50, 0xf3]))].slice(0, -3))),
   [], [/^Frame: runs that do not inflate/]],
  // Sixteen million one-pixel runs in some sixteen kilobytes: inflating
  // stops past the frame's 307,200.
  ['a frame whose runs inflate past it',
   message(frameOf(640, 480, [...deflateSync(Buffer.alloc(16 << 20, 0x20), { level: 9 })])),
   [], [/^Frame: runs of more than 307200 bytes/]],
  ['a frame cut inside its palette',
   message(section(Section.Frame, [...u16(4), ...u16(2), 1, 2, 3])),
   [], [/^Frame: fields past its end/]],
  // Read as before, this took its count from the next section's bytes.
  ['a wait count of three bytes', message(section(Section.Waiting, [1, 0, 0]), waiting(9)),
   [Section.Waiting], [/^Waiting: a wait count of 3 bytes/]],
  ['a section longer than the message', message(waiting(2), [Section.Text, ...u32(100), 0x41]),
   [Section.Waiting], [/^a section cut short at byte 9/]],
  ['a header cut short at the end', message(waiting(2), [Section.Text, 0, 0]),
   [Section.Waiting], [/^a section cut short/]],
  ['a length of 4 GiB', message([Section.Frame, 0xff, 0xff, 0xff, 0xff]),
   [], [/^a section cut short/]],
  ['a kind this page does not know is passed over', message(section(99, [1, 2, 3]), waiting(4)),
   [Section.Waiting], []],
  ['text that is not UTF-8', message(section(Section.Text, [0x41, 0xff, 0xc3])),
   [Section.Text], []],
  ['an empty message', message(), [], []],
];

test('malformed sections are left out and named, and the rest is taken', async () => {
  for (const [name, data, kinds, faults] of Malformed) {
    const decoded = await decodeMessage(data);
    assert.deepEqual(decoded.sections.map((s) => s.kind), kinds, name);
    assert.equal(decoded.faults.length, faults.length, name + ': ' + decoded.faults);
    faults.forEach((pattern, i) => assert.match(decoded.faults[i], pattern, name));
  }
  const [bad] = (await decodeMessage(message(section(Section.Text, [0x41, 0xff])))).sections;
  assert.equal(bad.text, 'A\ufffd');
});

test('a message that is not binary is named, not taken', async () => {
  for (const data of ['hello', null, undefined, 42, {}]) {
    const decoded = await decodeMessage(data);
    assert.deepEqual(decoded.sections, []);
    assert.equal(decoded.faults.length, 1);
  }
});

// A fixed seed: the same few thousand damaged messages on every run.
function random(seed) {
  let state = seed;
  return (n) => {
    state ^= state << 13; state ^= state >>> 17; state ^= state << 5;
    return (state >>> 0) % n;
  };
}

test('damaged messages never fail, and what they give is whole', async () => {
  const sound = new Uint8Array(message(
    cells(80, 25, [0, [0x41, 0x07]], [1998, [1, 2, 3, 4]]),
    section(Section.Cursor, [1, 2, 1, 14, 15]), frame(4, 2, [0x12, 0x50, 0xf3]), waiting(5),
    section(Section.Files, utf8('a\nb\n'))));
  const next = random(0x2545f491);
  for (let round = 0; round < 3000; ++round) {
    const bytes = sound.slice(0, sound.length - next(8));
    for (let flips = 1 + next(4); flips > 0; --flips) bytes[next(bytes.length)] = next(256);
    const { sections } = await decodeMessage(bytes.buffer);
    for (const s of sections) {
      if (s.kind === Section.Cells)
        for (const run of s.runs)
          assert.ok(run.first + run.cells.length / 2 <= s.columns * s.rows, 'a run on its screen');
      if (s.kind === Section.Frame) {
        assert.equal(s.pixels.length, s.width * s.height);
        assert.ok(s.pixels.every((p) => p < 16));
      }
    }
  }
});

test('a key word goes to the server low byte first', () => {
  assert.deepEqual([...encodeKeyWord(0x1C0D)], [0x0d, 0x1c]);
  assert.deepEqual([...encodeKeyWord(0x0000)], [0, 0]);
  assert.deepEqual([...encodeKeyWord(0x8600)], [0x00, 0x86]);
});
