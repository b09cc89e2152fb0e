#include "host/terminal/braille.h"

#include "host/terminal/picture_layout.h"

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
    if (dots.empty()) return cells;
    const platform::Rgb background = frame.Palette[0];
    cells.resize(static_cast<size_t>(across) * down);
    for (int row = 0; row < down; ++row)
        for (int column = 0; column < across; ++column) {
            BrailleCell& cell = cells[static_cast<size_t>(row) * across + column];
            cell.Foreground = background;
            int brightest = -1;
            for (int dy = 0; dy < kDotsDown; ++dy)
                for (int dx = 0; dx < kDotsAcross; ++dx) {
                    const uint8_t* p =
                        dots.data() + (static_cast<size_t>(row * kDotsDown + dy) * dotsX +
                                       column * kDotsAcross + dx) *
                                          4;
                    const platform::Rgb c{p[0], p[1], p[2]};
                    if (c == background) continue;
                    cell.Character += kBrailleBit[dy][dx];
                    if (Luminance(c) > brightest) {
                        brightest = Luminance(c);
                        cell.Foreground = c;
                    }
                }
        }
    return cells;
}

}  // namespace host
