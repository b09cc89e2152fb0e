/*
 * Turns what the emulated display shows into a picture of palette indices with 16 colours and
 * saves it as a PNG. Text screens are redrawn cell by cell from the ROM font, while graphics
 * screens come ready-made from the display view. Both save functions capture first and write
 * second, so a display without a picture fails before any file is touched.
 */
#include "picture/screen_picture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "picture/png_file.h"
#include "platform/rom_fonts.h"

namespace picture {
namespace {

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;
// The three-digit name pattern and the last error text in SaveNumberedScreenshot both assume this
// limit, so the three must change together.
constexpr int kMaxNumber = 999;

void DrawTextScreen(const platform::DisplayView& display, platform::GraphicsFrame& picture) {
    // Both sizes come from bytes in emulated memory that can hold any value. The clamp bounds the
    // allocation and leaves at least one cell; the largest picture, 132 by 50 cells, is 1056 by
    // 800 pixels.
    const int rows = std::clamp(display.Rows(), 1, 50);
    const int columns = std::clamp(display.Columns(), 1, 132);
    picture.Width = columns * kCellWidth;
    picture.Height = rows * kCellHeight;
    picture.Pixels.assign(static_cast<size_t>(picture.Width) * picture.Height, 0);
    picture.Palette = TextPalette();
    const platform::RomFont& font = platform::RomFont8x16();
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            const uint8_t ch = display.CellChar(row, column);
            const uint8_t attribute = display.CellAttr(row, column);
            // Bit 7 of the attribute is masked off the background, so a blinking cell keeps its
            // steady colours: 9Eh gives foreground 14 on background 1.
            const uint8_t fg = attribute & 0x0F, bg = (attribute >> 4) & 0x07;
            // Glyphs are 16 bytes each, one per pixel row. Without a font of that height the cell
            // is filled with its background colour alone.
            const uint8_t* glyph = font.Glyphs != nullptr && font.Height == kCellHeight
                                       ? font.Glyphs + ch * 16
                                       : nullptr;
            for (int y = 0; y < kCellHeight; ++y) {
                const uint8_t bits = glyph != nullptr ? glyph[y] : 0;
                // Start of this cell's pixel row in the picture. With 80 columns, row 1, column 2,
                // y 3 gives 19 * 640 + 16 = 12176.
                uint8_t* out = picture.Pixels.data() +
                               static_cast<size_t>(row * kCellHeight + y) * picture.Width +
                               column * kCellWidth;
                // The highest bit is the leftmost pixel: a glyph byte of 18h sets x = 3 and x = 4
                // to the foreground.
                for (int x = 0; x < kCellWidth; ++x) out[x] = (bits & (0x80 >> x)) ? fg : bg;
            }
        }
}

}  // namespace

const std::array<platform::Rgb, 16>& TextPalette() {
    // clang-format off
    static constexpr std::array<platform::Rgb, 16> kPalette = {{
        {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
        {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
        {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
        {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
    }};
    // clang-format on
    return kPalette;
}

bool CaptureScreen(const platform::DisplayView& display, platform::GraphicsFrame& picture) {
    if (!display.IsTextMode()) {
        if (!display.ReadFrame(picture)) return false;
        // Later code indexes the pixels by width and height alone, so a frame whose buffer is
        // shorter than its size claims is refused here.
        return picture.Width > 0 && picture.Height > 0 &&
               picture.Pixels.size() >= static_cast<size_t>(picture.Width) * picture.Height;
    }
    DrawTextScreen(display, picture);
    return true;
}

bool WritePng(const std::string& path, const platform::GraphicsFrame& picture, std::string& error) {
    // Repeated here because callers can pass a picture that did not come from CaptureScreen.
    if (picture.Width <= 0 || picture.Height <= 0 ||
        picture.Pixels.size() < static_cast<size_t>(picture.Width) * picture.Height) {
        error = "there is no picture to save";
        return false;
    }
    PngImage image;
    image.Width = picture.Width;
    image.Height = picture.Height;
    image.Kind = PngKind::Palette;
    for (const platform::Rgb& colour : picture.Palette)
        image.Colours.push_back({colour.R, colour.G, colour.B});
    // Supplies one picture row on request. The mask keeps each index inside the 16 colours given
    // above, so a pixel of 1Fh is written as 0Fh.
    const auto rows = [&picture](int y, uint8_t* row) {
        const uint8_t* line = picture.Pixels.data() + static_cast<size_t>(y) * picture.Width;
        for (int x = 0; x < picture.Width; ++x) row[x] = line[x] & 0x0F;
    };
    return WritePngFile(path, image, rows, error);
}

bool SaveScreen(const platform::DisplayView& display, const std::string& path, std::string& error) {
    platform::GraphicsFrame picture;
    if (!CaptureScreen(display, picture)) {
        error = "the graphics screen shows no picture";
        return false;
    }
    return WritePng(path, picture, error);
}

bool SaveNumberedScreenshot(const platform::DisplayView& display, const std::string& directory,
                            std::string& path, std::string& error) {
    platform::GraphicsFrame picture;
    if (!CaptureScreen(display, picture)) {
        error = "the graphics screen shows no picture";
        return false;
    }
    // An empty directory adds no slash; otherwise the name would point into the root directory
    // instead of the current one.
    const std::string prefix = directory.empty() ? std::string() : directory + "/";
    for (int number = 1; number <= kMaxNumber; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "korvelan-%03d.png", number);
        const std::string candidate = prefix + name;
        // The name is claimed with O_EXCL, so two programs in one directory
        // never take the same number; the picture then replaces the empty
        // claim in one rename, or the claim goes again.
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            // Only a taken name moves on to the next number. Another error, such as a missing
            // directory, would repeat for each number, so it ends the search at once.
            if (errno == EEXIST) continue;
            error = "cannot create '" + candidate + "': " + std::strerror(errno);
            return false;
        }
        // Only the claimed name matters from here on; WritePng goes by path, not by this
        // descriptor.
        close(fd);
        path = candidate;
        if (WritePng(candidate, picture, error)) return true;
        unlink(candidate.c_str());
        return false;
    }
    error = "korvelan-001.png to korvelan-999.png all exist already";
    return false;
}

}  // namespace picture
