/*
 * Turns a frame into coloured braille cells, then into the escape sequences that draw them.
 * BrailleCells scales the frame to one pixel per dot and folds each 2 x 4 block into a character
 * and one colour. BrailleText walks that vector with a layout of matching size, taking its colours
 * through TerminalColourOf.
 */
#include "host/terminal/braille.h"

#include <cstdio>

#include "host/terminal/cell_style.h"
#include "picture/screen_picture.h"

namespace host {
namespace {

constexpr int kDotsAcross = 2;
constexpr int kDotsDown = 4;
// Braille bit of the dot in column dx (0, 1) and row dy (0 to 3) of a cell.
constexpr char32_t kBrailleBit[kDotsDown][kDotsAcross] = {
    {0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};

}  // namespace

std::vector<BrailleCell> BrailleCells(const platform::GraphicsFrame& frame, int across, int down) {
    std::vector<BrailleCell> cells;
    const int dotsX = across * kDotsAcross, dotsY = down * kDotsDown;
    const std::vector<uint8_t> dots = ScaleKeepingLines(frame, dotsX, dotsY);
    // Empty for a size of zero or less or a frame with too few pixels, so both counts are positive
    // from here on.
    if (dots.empty()) return cells;
    const platform::Rgb background = frame.Palette[0];
    cells.resize(static_cast<size_t>(across) * down);
    for (int row = 0; row < down; ++row)
        for (int column = 0; column < across; ++column) {
            BrailleCell& cell = cells[static_cast<size_t>(row) * across + column];
            cell.Foreground = background;
            // Below any luminance, so the first lit dot sets the colour even if it is black on a
            // lighter background.
            int brightest = -1;
            for (int dy = 0; dy < kDotsDown; ++dy)
                for (int dx = 0; dx < kDotsAcross; ++dx) {
                    // Four bytes a dot: with across 80, dotsX is 160, and row 1, column 3, dy 2,
                    // dx 1 is dot 6 * 160 + 7 = 967, at byte 3868.
                    const uint8_t* p =
                        dots.data() + (static_cast<size_t>(row * kDotsDown + dy) * dotsX +
                                       column * kDotsAcross + dx) *
                                          4;
                    const platform::Rgb c{p[0], p[1], p[2]};
                    if (c == background) continue;
                    // Each dot has its own bit and is visited once, so adding works as OR.
                    cell.Character += kBrailleBit[dy][dx];
                    if (Luminance(c) > brightest) {
                        brightest = Luminance(c);
                        cell.Foreground = c;
                    }
                }
        }
    return cells;
}

int TerminalColourOf(const platform::Rgb& colour) {
    const auto& standard = picture::TextPalette();
    int nearest = 0, best = 1 << 30;
    for (int i = 0; i < 16; ++i) {
        const int r = colour.R - standard[i].R, g = colour.G - standard[i].G,
                  b = colour.B - standard[i].B;
        const int distance = r * r + g * g + b * b;
        // Strictly less, so the lower index wins a tie.
        if (distance < best) best = distance, nearest = i;
    }
    // The palette index is in PC order, the SGR codes in ANSI order: index 12 becomes 9, which
    // BrailleText sends as 91.
    return CursesColourOf(nearest);
}

std::string BrailleText(const std::vector<BrailleCell>& cells, const PictureLayout& layout,
                        const platform::Rgb& background) {
    std::string out;
    if (layout.CellsAcross <= 0 || layout.CellsDown <= 0 ||
        cells.size() < static_cast<size_t>(layout.CellsAcross) * layout.CellsDown)
        return out;
    // SGR codes: 30-37 and 90-97 for a foreground, 10 more for a background.
    const auto code = [](int colour) { return colour < 8 ? 30 + colour : 90 + colour - 8; };
    const int back = code(TerminalColourOf(background)) + 10;
    // Each cell is 3 bytes of UTF-8 and, at most, 5 of colour.
    out.reserve(cells.size() * 8 + static_cast<size_t>(layout.CellsDown) * 16);
    char sequence[32];
    for (int row = 0; row < layout.CellsDown; ++row) {
        // The layout counts from 0, the terminal from 1.
        std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", layout.Top + row + 1,
                      layout.Left + 1);
        out += sequence;
        // The picture starts from plain colours.
        if (row == 0) out += "\x1b[0m";
        // The reset at the end of a row drops both colours, so the next row's first cell must send
        // them again.
        int shown = -1;
        for (int column = 0; column < layout.CellsAcross; ++column) {
            const BrailleCell& cell = cells[static_cast<size_t>(row) * layout.CellsAcross + column];
            const int fore = code(TerminalColourOf(cell.Foreground));
            if (shown < 0) {
                std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dm", fore, back);
                out += sequence;
            } else if (fore != shown) {
                std::snprintf(sequence, sizeof sequence, "\x1b[%dm", fore);
                out += sequence;
            }
            shown = fore;
            // U+2800 to U+28FF in UTF-8: E2, A0 to A3, 80 to BF.
            const char32_t c = cell.Character;
            // U+2841 (bits 0x01 and 0x40) becomes E2 A1 81.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        out += "\x1b[0m";
    }
    return out;
}

}  // namespace host
