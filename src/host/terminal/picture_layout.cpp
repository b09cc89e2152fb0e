#include "host/terminal/picture_layout.h"

#include <algorithm>
#include <array>
#include <utility>

namespace host {
namespace {

constexpr int kAdapterWidth = 640;
constexpr int kAdapterHeight = 480;
// A symbol cell counts as 8 x 8 pixels (chafa's cell).
constexpr int kSymbolCellPixels = 8;

// Source ranges [first, last) of each output column or row; never empty.
std::vector<std::pair<int, int>> SourceRanges(int source, int output) {
    std::vector<std::pair<int, int>> ranges(static_cast<size_t>(output));
    for (int o = 0; o < output; ++o) {
        int first = static_cast<int>(static_cast<int64_t>(o) * source / output);
        int last = static_cast<int>(static_cast<int64_t>(o + 1) * source / output);
        first = std::min(first, source - 1);
        last = std::clamp(last, first + 1, source);
        ranges[static_cast<size_t>(o)] = {first, last};
    }
    return ranges;
}

}  // namespace

int Luminance(const platform::Rgb& c) {
    return 299 * c.R + 587 * c.G + 114 * c.B;
}

PictureLayout LayOutPicture(GraphicsProtocol protocol, int columns, int rows, int cellWidth,
                            int cellHeight, PixelLimit limit) {
    PictureLayout layout;
    const bool symbols = protocol != GraphicsProtocol::Kitty && protocol != GraphicsProtocol::Sixel;
    const int usableRows = symbols ? rows : rows - 1;
    if (columns <= 0 || usableRows <= 0 || cellWidth <= 0 || cellHeight <= 0) return layout;
    // A sixel terminal shows nothing of a picture beyond its largest
    // graphic: the picture covers only the cells that fit in it.
    int boxColumns = columns, boxRows = usableRows;
    if (protocol == GraphicsProtocol::Sixel) {
        if (limit.Width > 0) boxColumns = std::min(boxColumns, limit.Width / cellWidth);
        if (limit.Height > 0) boxRows = std::min(boxRows, limit.Height / cellHeight);
        if (boxColumns <= 0 || boxRows <= 0) return layout;
    }
    // Widest picture whose height (3/4 of its width, in pixels) fits.
    int across = std::min<int64_t>(boxColumns, int64_t{boxRows} * cellHeight * 4 / (3 * cellWidth));
    int down = static_cast<int>((int64_t{across} * cellWidth * 3 + 2 * cellHeight) /
                                (4 * int64_t{cellHeight}));
    down = std::clamp(down, 1, boxRows);
    across = std::max(across, 1);
    layout.CellsAcross = across;
    layout.CellsDown = down;
    layout.Left = (columns - across) / 2;
    layout.Top = (usableRows - down) / 2;
    if (symbols) {
        layout.PixelWidth = across * kSymbolCellPixels;
        layout.PixelHeight = down * kSymbolCellPixels;
    } else {
        layout.PixelWidth = across * cellWidth;
        layout.PixelHeight = down * cellHeight;
        // A kitty terminal scales the image to the cells itself: anything
        // beyond the adapter's 640x480 would only make the stream (a base64
        // PNG) longer and slower.
        if (protocol == GraphicsProtocol::Kitty) {
            if (layout.PixelWidth > kAdapterWidth)
                layout.PixelWidth = across * std::max(1, kAdapterWidth / across);
            if (layout.PixelHeight > kAdapterHeight)
                layout.PixelHeight = down * std::max(1, kAdapterHeight / down);
        }
    }
    return layout;
}

std::vector<uint8_t> ScaleIndicesKeepingLines(const platform::GraphicsFrame& frame, int width,
                                              int height) {
    std::vector<uint8_t> out;
    if (width <= 0 || height <= 0 || frame.Width <= 0 || frame.Height <= 0 ||
        frame.Pixels.size() < static_cast<size_t>(frame.Width) * frame.Height)
        return out;
    // Brightness rank of each palette index, the background black lowest.
    std::array<int, 16> rank{};
    for (int i = 0; i < 16; ++i) rank[i] = Luminance(frame.Palette[i]) * 16 + i;
    const auto columns = SourceRanges(frame.Width, width);
    const auto rows = SourceRanges(frame.Height, height);
    out.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        uint8_t* best = out.data() + static_cast<size_t>(y) * width;
        std::fill(best, best + width, uint8_t{0xFF});
        for (int sy = rows[y].first; sy < rows[y].second; ++sy) {
            const uint8_t* line = frame.Pixels.data() + static_cast<size_t>(sy) * frame.Width;
            for (int x = 0; x < width; ++x) {
                uint8_t& b = best[x];
                for (int sx = columns[x].first; sx < columns[x].second; ++sx) {
                    const uint8_t index = line[sx] & 0x0F;
                    if (b == 0xFF || rank[index] > rank[b]) b = index;
                }
            }
        }
    }
    return out;
}

std::vector<uint8_t> ScaleKeepingLines(const platform::GraphicsFrame& frame, int width,
                                       int height) {
    const std::vector<uint8_t> indices = ScaleIndicesKeepingLines(frame, width, height);
    std::vector<uint8_t> out(indices.size() * 4);
    uint8_t* dst = out.data();
    for (const uint8_t index : indices) {
        const platform::Rgb& c = frame.Palette[index];
        *dst++ = c.R;
        *dst++ = c.G;
        *dst++ = c.B;
        *dst++ = 0xFF;
    }
    return out;
}

}  // namespace host
