// The graphics BIOS characters (INT 10h AH 09h/0Ah/0Eh): ROM glyphs painted
// into the character cells.
#include <algorithm>
#include <cstring>

#include "platform/rom_area.h"
#include "platform/rom_fonts.h"
#include "platform/vga_bios_service.h"

namespace platform {

// The character cell at (column, row) becomes the glyph in `colour` on
// black; with bit 7 of colour the glyph's pixels are XORed with colour and
// the rest of the cell is left alone.
void VgaBios::PaintGlyph(int column, int row, uint8_t ch, uint8_t colour) {
    const VgaGeometry& g = Adapter.Geometry();
    const int h = CharHeight();
    if (column < 0 || column * 8 >= g.Width) return;
    const uint8_t* glyph = RomFontOfHeight(h).Glyphs + ch * h;
    const bool xorIn = (colour & 0x80) != 0;
    colour &= 0x0F;
    for (int line = 0; line < h; ++line) {
        const int y = row * h + line;
        if (y < 0 || y >= g.Height) break;
        const uint8_t bits = glyph[line];
        if (g.Layout == VgaLayout::Planar) {
            const auto a = static_cast<uint16_t>(y * g.BytesPerRow + column);
            for (int p = 0; p < 4; ++p) {
                uint8_t& b = Adapter.PlaneByte(p, a);
                const uint8_t lit = ((colour >> p) & 1) != 0 ? bits : 0;
                b = xorIn ? static_cast<uint8_t>(b ^ lit) : lit;
            }
            continue;
        }
        for (int i = 0; i < 8; ++i) {
            const bool on = ((bits >> (7 - i)) & 1) != 0;
            if (xorIn) {
                if (on) SetPixel(column * 8 + i, y, colour, true);
            } else {
                SetPixel(column * 8 + i, y, on ? colour : 0, false);
            }
        }
    }
    Pc.NoteVideoChange();
}

// The picture moves up one character row; the new bottom row is colour 0.
void VgaBios::ScrollUpOneRow() {
    const VgaGeometry& g = Adapter.Geometry();
    const int h = CharHeight();
    if (g.Layout == VgaLayout::Planar) {
        const auto rowBytes = static_cast<uint32_t>(h * g.BytesPerRow);
        const auto screen = static_cast<uint32_t>(g.Height * g.BytesPerRow);
        Adapter.MovePlanes(0, rowBytes, screen - rowBytes);
        Adapter.ClearPlanes(screen - rowBytes, rowBytes);
        return;
    }
    for (int y = 0; y < g.Height; ++y)
        for (int x = 0; x < g.Width; ++x)
            SetPixel(x, y, y + h < g.Height ? GetPixel(x, y + h) : 0, false);
}

// A line feed (or a wrap) from the last row scrolls the picture up.  A
// cursor set below the screen (INT 10h 02h takes any row) stays there: its
// rows only count on, and what is written there falls off the picture.
void VgaBios::Teletype(uint8_t ch, uint8_t colour) {
    const int page = Bda(bda::kActivePage) & 7;
    const auto cursorAt = static_cast<uint16_t>(bda::kCursorPos + 2 * page);
    const uint16_t cursor = BdaWord(cursorAt);
    const int columns = TextColumns(), lastRow = TextRows() - 1;
    int row = cursor >> 8;
    int column = cursor & 0xFF;
    auto newLine = [&] {
        if (row == lastRow)
            ScrollUpOneRow();
        else
            row = std::min(row + 1, 0xFF);
    };
    const int rowBefore = row;
    const TeletypeAction action = TeletypeControl(ch, columns, row, column);
    if (action == TeletypeAction::kBell) return;
    if (row != rowBefore) {  // the line feed, by the rule above
        row = rowBefore;
        newLine();
    }
    if (action == TeletypeAction::kPrintable) {
        if (column >= columns) {
            column = 0;
            newLine();
        }
        PaintGlyph(column, row, ch, colour);
        if (++column >= columns) {
            column = 0;
            newLine();
        }
    }
    Pc.WriteWord(kBiosDataSegment, cursorAt, static_cast<uint16_t>((row << 8) | column));
    Pc.NoteVideoChange();
}

// AH 09h/0Ah: CX copies from the cursor on along the rows, never past the
// last cell; the cursor stays.
void VgaBios::WriteChars(const CpuRegisters& r) {
    const uint16_t cursor = BdaWord(static_cast<uint16_t>(bda::kCursorPos + 2 * (r.Bh() & 7)));
    const int columns = TextColumns();
    long position = static_cast<long>(cursor >> 8) * columns + (cursor & 0xFF);
    const long end = static_cast<long>(TextRows()) * columns;
    for (uint16_t n = 0; n < r.Cx && position < end; ++n, ++position)
        PaintGlyph(static_cast<int>(position % columns), static_cast<int>(position / columns),
                   r.Al(), r.Bl());
}

}  // namespace platform
