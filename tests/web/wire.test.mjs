// The server's messages as the page decodes them: hand-built messages of
// every section, and malformed ones, which must leave the page running
// with the sound sections taken and the bad ones named.
import assert from 'node:assert/strict';
import { test } from 'node:test';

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
const frame = (width, height, packed) =>
  section(Section.Frame, [...u16(width), ...u16(height), ...palette, ...packed]);
const waiting = (n) => section(Section.Waiting, u32(n));

test('a message of every section gives each its fields', () => {
  const { sections, faults } = decodeMessage(message(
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

test('a frame unpacks its runs into colour indices', () => {
  // 4x2: colour 1 three times, colour 5 once, colour 15 four times.
  const { sections, faults } = decodeMessage(message(frame(4, 2, [0x12, 0x50, 0xf3])));
  assert.deepEqual(faults, []);
  const [f] = sections;
  assert.equal(f.width, 4);
  assert.equal(f.height, 2);
  assert.deepEqual(f.palette[5], [240, 239, 238]);
  assert.deepEqual([...f.pixels], [1, 1, 1, 5, 15, 15, 15, 15]);
});

test('a page of a Uint8Array view decodes as its own bytes', () => {
  const bytes = new Uint8Array([0xee, 0xee, ...waiting(3), 0xee]);
  assert.deepEqual(decodeMessage(bytes.subarray(2, 11)).sections,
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

test('malformed sections are left out and named, and the rest is taken', () => {
  for (const [name, data, kinds, faults] of Malformed) {
    const decoded = decodeMessage(data);
    assert.deepEqual(decoded.sections.map((s) => s.kind), kinds, name);
    assert.equal(decoded.faults.length, faults.length, name + ': ' + decoded.faults);
    faults.forEach((pattern, i) => assert.match(decoded.faults[i], pattern, name));
  }
  const [bad] = decodeMessage(message(section(Section.Text, [0x41, 0xff]))).sections;
  assert.equal(bad.text, 'A\ufffd');
});

test('a message that is not binary is named, not taken', () => {
  for (const data of ['hello', null, undefined, 42, {}]) {
    const decoded = decodeMessage(data);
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

test('damaged messages never throw, and what they give is whole', () => {
  const sound = new Uint8Array(message(
    cells(80, 25, [0, [0x41, 0x07]], [1998, [1, 2, 3, 4]]),
    section(Section.Cursor, [1, 2, 1, 14, 15]), frame(4, 2, [0x12, 0x50, 0xf3]), waiting(5),
    section(Section.Files, utf8('a\nb\n'))));
  const next = random(0x2545f491);
  for (let round = 0; round < 3000; ++round) {
    const bytes = sound.slice(0, sound.length - next(8));
    for (let flips = 1 + next(4); flips > 0; --flips) bytes[next(bytes.length)] = next(256);
    const { sections } = decodeMessage(bytes.buffer);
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
