#include "vprint/page.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>

namespace vprint {

Paper LetterPaper() {
    return Paper{"letter", 8.5, 11.0};
}

Page::Page(Paper paper) : paper_(std::move(paper)) {}

uint8_t Page::Dot(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    uint8_t ink = 0;
    for (int p = 0; p < kInkCount; ++p) {
        const Row& row = planes_[p][static_cast<size_t>(y)];
        if (!row.empty() && (row[static_cast<size_t>(x) / 64] >> (x % 64) & 1)) ink |= 1 << p;
    }
    return ink;
}

void Page::InkRow(int y, uint8_t* out) const {
    std::fill(out, out + width_, uint8_t{0});
    if (y < 0 || y >= height_) return;
    for (int p = 0; p < kInkCount; ++p) {
        const Row& row = planes_[p][static_cast<size_t>(y)];
        if (row.empty()) continue;
        for (size_t w = 0; w < row.size(); ++w) {
            uint64_t bits = row[w];
            while (bits != 0) {
                const int bit = std::countr_zero(bits);
                bits &= bits - 1;
                out[w * 64 + static_cast<size_t>(bit)] |= static_cast<uint8_t>(1 << p);
            }
        }
    }
}

void Page::AddInk(int x0, int x1, int y, uint8_t ink) {
    x0 = std::max(x0, 0);
    x1 = std::min(x1, width_);
    ink &= (1 << kInkCount) - 1;
    if (y < 0 || y >= height_ || x0 >= x1 || ink == 0) return;
    for (int p = 0; p < kInkCount; ++p) {
        if (!(ink >> p & 1)) continue;
        Row& row = planes_[p][static_cast<size_t>(y)];
        if (row.empty()) row.assign((static_cast<size_t>(width_) + 63) / 64, 0);
        for (int x = x0; x < x1; ++x) row[static_cast<size_t>(x) / 64] |= uint64_t{1} << (x % 64);
    }
    if (!marked_) {
        box_ = {x0, y, x1, y + 1};
    } else {
        box_ = {std::min(box_.X0, x0), std::min(box_.Y0, y), std::max(box_.X1, x1),
                std::max(box_.Y1, y + 1)};
    }
    marked_ = true;
    inksUsed_ |= ink;
}

bool Page::Refine(int xDpi, int yDpi) {
    if (xDpi <= 0 || yDpi <= 0 || xDpi > kMaxDpi || yDpi > kMaxDpi) return false;
    const int newX = xDpi_ == 0 ? xDpi : std::lcm(xDpi_, xDpi);
    const int newY = yDpi_ == 0 ? yDpi : std::lcm(yDpi_, yDpi);
    if (newX > kMaxDpi || newY > kMaxDpi) return false;
    if (newX == xDpi_ && newY == yDpi_) return true;
    const int newWidth = static_cast<int>(std::lround(paper_.WidthInches * newX));
    const int newHeight = static_cast<int>(std::lround(paper_.HeightInches * newY));
    if (xDpi_ == 0) {
        xDpi_ = newX, yDpi_ = newY, width_ = newWidth, height_ = newHeight;
        for (auto& plane : planes_) plane.assign(static_cast<size_t>(height_), Row{});
        return true;
    }
    // Replicate every dot fx by fy times into a fresh grid.
    const int fx = newX / xDpi_, fy = newY / yDpi_;
    std::vector<Row> old[kInkCount];
    for (int p = 0; p < kInkCount; ++p) old[p].swap(planes_[p]);
    const int oldWidth = width_, oldHeight = height_;
    xDpi_ = newX, yDpi_ = newY, width_ = newWidth, height_ = newHeight;
    for (auto& plane : planes_) plane.assign(static_cast<size_t>(height_), Row{});
    const bool wasMarked = marked_;
    const Box oldBox = box_;
    marked_ = false;
    if (!wasMarked) return true;
    for (int p = 0; p < kInkCount; ++p) {
        for (int y = oldBox.Y0; y < oldBox.Y1 && y < oldHeight; ++y) {
            const Row& row = old[p][static_cast<size_t>(y)];
            if (row.empty()) continue;
            for (int x = oldBox.X0; x < oldBox.X1 && x < oldWidth; ++x) {
                if (!(row[static_cast<size_t>(x) / 64] >> (x % 64) & 1)) continue;
                for (int dy = 0; dy < fy; ++dy)
                    AddInk(x * fx, x * fx + fx, y * fy + dy, static_cast<uint8_t>(1 << p));
            }
        }
    }
    return true;
}

}  // namespace vprint
