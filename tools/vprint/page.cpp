/*
 * Stores a sheet as one bit plane per ink, whose rows stay unallocated until ink reaches them.
 * Refine() has to fix a grid first: until then the printable area is empty and AddInk() drops
 * whatever it gets. AddInk() also keeps the box and the set of inks in use, and Dot() and InkRow()
 * merge the planes back into ink bits. To reach a finer grid, Refine() replays the old dots
 * through AddInk().
 */
#include "vprint/page.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>
#include <utility>

namespace vprint {

Paper LetterPaper() {
    return Paper{"letter", 8.5, 11.0};
}

Page::Page(Paper paper) : SheetPaper(std::move(paper)) {}

uint8_t Page::Dot(int x, int y) const {
    if (x < 0 || y < 0 || x >= GridWidth || y >= GridHeight) return 0;
    uint8_t ink = 0;
    for (int p = 0; p < kInkCount; ++p) {
        const Row& row = Planes[p][static_cast<size_t>(y)];
        // Dots are packed 64 to a word, the first in the low bit: dot 70 is bit 6 of word 1.
        if (!row.empty() && (row[static_cast<size_t>(x) / 64] >> (x % 64) & 1)) ink |= 1 << p;
    }
    return ink;
}

void Page::InkRow(int y, uint8_t* out) const {
    // `out` must have room for GridWidth bytes; they are cleared even when y is outside the page.
    std::fill(out, out + GridWidth, uint8_t{0});
    if (y < 0 || y >= GridHeight) return;
    for (int p = 0; p < kInkCount; ++p) {
        const Row& row = Planes[p][static_cast<size_t>(y)];
        if (row.empty()) continue;
        for (size_t w = 0; w < row.size(); ++w) {
            uint64_t bits = row[w];
            while (bits != 0) {
                const int bit = std::countr_zero(bits);
                // Clears the lowest set bit, so the loop runs once per inked dot and not once per
                // column.
                bits &= bits - 1;
                out[w * 64 + static_cast<size_t>(bit)] |= static_cast<uint8_t>(1 << p);
            }
        }
    }
}

void Page::AddInk(int x0, int x1, int y, uint8_t ink) {
    x0 = std::max(x0, Printable.X0);
    x1 = std::min(x1, Printable.X1);
    ink &= (1 << kInkCount) - 1;
    // Ink that is dropped entirely returns here, before it could widen the box or mark the page.
    if (y < Printable.Y0 || y >= Printable.Y1 || x0 >= x1 || ink == 0) return;
    for (int p = 0; p < kInkCount; ++p) {
        if (!(ink >> p & 1)) continue;
        Row& row = Planes[p][static_cast<size_t>(y)];
        // Rounds up to whole words: 2550 dots take 40.
        if (row.empty()) row.assign((static_cast<size_t>(GridWidth) + 63) / 64, 0);
        for (int x = x0; x < x1; ++x) row[static_cast<size_t>(x) / 64] |= uint64_t{1} << (x % 64);
    }
    if (!IsMarked) {
        // The first ink replaces the box; merging with the initial zeros would stretch it to the
        // corner of the sheet.
        Inked = {x0, y, x1, y + 1};
    } else {
        Inked = {std::min(Inked.X0, x0), std::min(Inked.Y0, y), std::max(Inked.X1, x1),
                 std::max(Inked.Y1, y + 1)};
    }
    IsMarked = true;
    Inks |= ink;
}

namespace {

// The dots of a grid at `dpi` along a side of `inches` that lie wholly
// kUnprintableInches or more from both ends: [first, end).
std::pair<int, int> PrintableDots(double inches, int dpi) {
    const double border = kUnprintableInches * dpi;
    // At 300 dots per inch the border is 37.5 dots, so the first printable dot is 38. The 1e-9
    // keeps a rounding error from costing a dot when the border is a whole number.
    const int first = static_cast<int>(std::ceil(border - 1e-9));
    const int end = static_cast<int>(std::floor(inches * dpi - border + 1e-9));
    return {first, std::max(first, end)};
}

}  // namespace

void Page::FixGrid(int xDpi, int yDpi) {
    GridXDpi = xDpi, GridYDpi = yDpi;
    GridWidth = static_cast<int>(std::lround(SheetPaper.WidthInches * xDpi));
    GridHeight = static_cast<int>(std::lround(SheetPaper.HeightInches * yDpi));
    const auto [x0, x1] = PrintableDots(SheetPaper.WidthInches, xDpi);
    const auto [y0, y1] = PrintableDots(SheetPaper.HeightInches, yDpi);
    Printable = {x0, y0, std::min(x1, GridWidth), std::min(y1, GridHeight)};
    // Drops all dots, so Refine() moves them out beforehand. IsMarked and Inked are left to the
    // caller.
    for (auto& plane : Planes) plane.assign(static_cast<size_t>(GridHeight), Row{});
}

bool Page::Refine(int xDpi, int yDpi) {
    if (xDpi <= 0 || yDpi <= 0 || xDpi > kMaxDpi || yDpi > kMaxDpi) return false;
    // A grid of 300 asked for 200 becomes 600; asked for 240 it would need 1200, past kMaxDpi, and
    // is refused before anything changes.
    const int newX = GridXDpi == 0 ? xDpi : std::lcm(GridXDpi, xDpi);
    const int newY = GridYDpi == 0 ? yDpi : std::lcm(GridYDpi, yDpi);
    if (newX > kMaxDpi || newY > kMaxDpi) return false;
    if (newX == GridXDpi && newY == GridYDpi) return true;
    if (GridXDpi == 0) {
        FixGrid(newX, newY);
        return true;
    }
    // Replicate every dot fx by fy times into a fresh grid.
    const int fx = newX / GridXDpi, fy = newY / GridYDpi;
    std::vector<Row> old[kInkCount];
    for (int p = 0; p < kInkCount; ++p) old[p].swap(Planes[p]);
    const int oldWidth = GridWidth, oldHeight = GridHeight;
    FixGrid(newX, newY);
    const bool wasMarked = IsMarked;
    const Box oldBox = Inked;
    // Lets the first replayed dot start a new box, as the old one is in the coarser grid's dots.
    IsMarked = false;
    if (!wasMarked) return true;
    for (int p = 0; p < kInkCount; ++p) {
        for (int y = oldBox.Y0; y < oldBox.Y1 && y < oldHeight; ++y) {
            const Row& row = old[p][static_cast<size_t>(y)];
            if (row.empty()) continue;
            for (int x = oldBox.X0; x < oldBox.X1 && x < oldWidth; ++x) {
                if (!(row[static_cast<size_t>(x) / 64] >> (x % 64) & 1)) continue;
                // From 300 to 600 dots per inch, dot 10 becomes dots 20 and 21 on each of two
                // rows.
                for (int dy = 0; dy < fy; ++dy)
                    AddInk(x * fx, x * fx + fx, y * fy + dy, static_cast<uint8_t>(1 << p));
            }
        }
    }
    return true;
}

}  // namespace vprint
