// The font-file loaders behind `SelectFont`: GEN, ESI, SET and FY/FYI
// files, read through the DOS file services into DOS memory.  Every size
// and offset in a file is checked before it is used: a short or impossible
// file gives its negative result, frees what was allocated for it and
// leaves the slot free.
//
// Layouts (byte offsets in the file):
//   GEN  0-12 slot bytes 0-12, 13-108 the per-character table, then from
//        109 (number of characters) x (bytes per glyph) glyph bytes.
//   ESI  as GEN; first character = stored value + 32; the glyph bytes are
//        scrambled with kFontKey (glyph byte i XOR key byte i mod 14).
//   SET  a 344-byte header: 15 cell metric + 1, 16 number of characters, 17
//        first character - 32, 18 byte 3, 19 width, 20 height, 21 bytes per
//        row, 22-24 slot bytes 10-12, from 249 + first - 32 the table; the
//        glyph bytes are the rest of the file from 344 on.
//   FY   the whole file scrambled with kFontKey (byte i XOR key byte
//        i mod 14) and then run-length coded: a byte that unscrambles to 'U'
//        is followed by a count and a value (count copies; a literal 'U' is
//        'U' 1 'U').  Decoded: an 8-byte header (0 width, 1 number of
//        characters, 2 height, 3 cell metric, 4 slot byte 11, 5 slot byte
//        12, 6-7 zero) and then the glyphs as one bit stream, most
//        significant bit first, width x height bits per glyph, row by row,
//        with no padding.  FYI files are the same.
// Glyphs in the slots are whole bytes per row, the leftmost pixel in bit 7.
#pragma once

#include <array>
#include <cstdint>

#include "graphics/fonts.h"

namespace graphics {

// The scrambling key of ESI and FY files.
inline constexpr std::array<uint8_t, 14> kFontKey = {0x5A, 0x3C, 0x96, 0x0F, 0xE1, 0x47, 0xB2,
                                                     0x6D, 0x18, 0xC5, 0x73, 0x2E, 0x9B, 0xD4};

constexpr uint16_t kGenHeaderBytes = 109;
constexpr uint16_t kSetHeaderBytes = 344;
constexpr int kFyHeaderBytes = 8;
constexpr uint8_t kFyRunMarker = 'U';

// Each loads the open DOS file `handle` into `slot` (which is free) and
// returns 0 or a `fontresult` code.
int16_t LoadGenFont(uint16_t handle, FontSlot& slot);
int16_t LoadEsiFont(uint16_t handle, FontSlot& slot);
int16_t LoadSetFont(uint16_t handle, FontSlot& slot);
int16_t LoadFyFont(uint16_t handle, FontSlot& slot);

}  // namespace graphics
