/*
 * Turns what the emulated display shows into a PNG file. Both text and graphics screens become a
 * GraphicsFrame, one palette index per pixel: a graphics mode supplies its own frame, while a text
 * screen is painted cell by cell from the ROM font. SaveNumberedScreenshot captures first, then
 * claims a free file name and has WritePng fill it, so a screen without a picture leaves no file
 * behind. Failures come back as false with a message in `error`.
 */
#include "host/screenshot.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/rom_fonts.h"

namespace host {
namespace {

// An 80 x 25 text screen therefore gives a picture of 640 x 400.
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;
constexpr int kMaxNumber = 999;

// One file handle for libpng; closed on every way out.
struct PngWriter {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriter() {
        // The info pointer is still null when creating it failed, and libpng then frees the write
        // struct alone.
        if (png != nullptr) png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        if (file != nullptr) std::fclose(file);
    }
};

// On false the libpng structs and the file stay in `w`, whose destructor releases them.
bool WritePngTo(PngWriter& w, const platform::GraphicsFrame& picture) {
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (w.png == nullptr) return false;
    w.info = png_create_info_struct(w.png);
    if (w.info == nullptr) return false;
    // libpng reports errors by longjmp; nothing with a destructor lives
    // between here and the calls below.
    if (setjmp(png_jmpbuf(w.png))) return false;
    png_init_io(w.png, w.file);
    png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(picture.Width),
                 static_cast<png_uint_32>(picture.Height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int i = 0; i < 16; ++i)
        palette[i] = {picture.Palette[i].R, picture.Palette[i].G, picture.Palette[i].B};
    png_set_PLTE(w.png, w.info, palette, 16);
    png_write_info(w.png, w.info);
    // At 8 bits a pixel the frame's bytes are already PNG rows, so row y starts at y * Width and
    // needs no packing.
    for (int y = 0; y < picture.Height; ++y)
        png_write_row(w.png, picture.Pixels.data() + static_cast<size_t>(y) * picture.Width);
    png_write_end(w.png, w.info);
    // Flushing here brings out write errors, such as a full disk, that stdio's buffer would
    // otherwise hide until the close.
    return std::fflush(w.file) == 0 && !std::ferror(w.file);
}

void DrawTextScreen(const platform::DisplayView& display, platform::GraphicsFrame& picture) {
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
            // Attribute 0x9E gives foreground 14 and background 1; bit 7, the blink bit, is left
            // out of the background.
            const uint8_t fg = attribute & 0x0F, bg = (attribute >> 4) & 0x07;
            // Without a font of the expected height the glyph is null, and each cell is painted as
            // plain background.
            const uint8_t* glyph = font.Glyphs != nullptr && font.Height == kCellHeight
                                       ? font.Glyphs + ch * 16
                                       : nullptr;
            for (int y = 0; y < kCellHeight; ++y) {
                const uint8_t bits = glyph != nullptr ? glyph[y] : 0;
                // In 80 columns, row 2, column 3, y 5 starts at (2 * 16 + 5) * 640 + 3 * 8 =
                // 23704.
                uint8_t* out = picture.Pixels.data() +
                               static_cast<size_t>(row * kCellHeight + y) * picture.Width +
                               column * kCellWidth;
                // The high bit is the leftmost pixel: 0xC0 sets x 0 and 1.
                for (int x = 0; x < kCellWidth; ++x) out[x] = (bits & (0x80 >> x)) ? fg : bg;
            }
        }
}

}  // namespace

// Indexed by the colour numbers of a text attribute. Entry 6 is brown, with its green halved, not
// dark yellow.
const std::array<platform::Rgb, 16>& TextPalette() {
    static constexpr std::array<platform::Rgb, 16> kPalette = {{
        {0x00, 0x00, 0x00},
        {0x00, 0x00, 0xAA},
        {0x00, 0xAA, 0x00},
        {0x00, 0xAA, 0xAA},
        {0xAA, 0x00, 0x00},
        {0xAA, 0x00, 0xAA},
        {0xAA, 0x55, 0x00},
        {0xAA, 0xAA, 0xAA},
        {0x55, 0x55, 0x55},
        {0x55, 0x55, 0xFF},
        {0x55, 0xFF, 0x55},
        {0x55, 0xFF, 0xFF},
        {0xFF, 0x55, 0x55},
        {0xFF, 0x55, 0xFF},
        {0xFF, 0xFF, 0x55},
        {0xFF, 0xFF, 0xFF},
    }};
    return kPalette;
}

// A graphics frame passes only with a positive size and enough pixels for it, since the PNG rows
// are read straight from that buffer.
bool CaptureScreen(const platform::DisplayView& display, platform::GraphicsFrame& picture) {
    if (!display.IsTextMode()) {
        if (!display.ReadFrame(picture)) return false;
        return picture.Width > 0 && picture.Height > 0 &&
               picture.Pixels.size() >= static_cast<size_t>(picture.Width) * picture.Height;
    }
    DrawTextScreen(display, picture);
    return true;
}

bool WritePng(const std::string& path, const platform::GraphicsFrame& picture, std::string& error) {
    if (picture.Width <= 0 || picture.Height <= 0 ||
        picture.Pixels.size() < static_cast<size_t>(picture.Width) * picture.Height) {
        error = "there is no picture to save";
        return false;
    }
    PngWriter writer;
    writer.file = std::fopen(path.c_str(), "wb");
    if (writer.file == nullptr) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    if (!WritePngTo(writer, picture)) {
        error = "cannot write the PNG file '" + path + "'";
        return false;
    }
    // fclose gives up the handle even when it fails, so both paths null the pointer; otherwise the
    // destructor would close it a second time.
    if (std::fclose(writer.file) != 0) {
        writer.file = nullptr;
        error = "cannot finish '" + path + "': " + std::strerror(errno);
        return false;
    }
    writer.file = nullptr;
    return true;
}

// Takes the lowest free number, so a gap left by a deleted picture is filled again. `path` is set
// once a name is claimed and keeps it even if the writing then fails.
bool SaveNumberedScreenshot(const platform::DisplayView& display, const std::string& directory,
                            std::string& path, std::string& error) {
    platform::GraphicsFrame picture;
    if (!CaptureScreen(display, picture)) {
        error = "the graphics screen shows no picture";
        return false;
    }
    // An empty directory means the current one; adding the slash regardless would point at the
    // root.
    const std::string prefix = directory.empty() ? std::string() : directory + "/";
    for (int number = 1; number <= kMaxNumber; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "korvelan-%03d.png", number);
        const std::string candidate = prefix + name;
        // Claimed with O_EXCL, so two programs in one directory never write
        // the same file.
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) {
            // Only a taken name moves on to the next number; another error, such as a missing
            // directory, ends the search at once.
            if (errno == EEXIST) continue;
            error = "cannot create '" + candidate + "': " + std::strerror(errno);
            return false;
        }
        // The empty file keeps the name reserved while WritePng opens it again by path.
        close(fd);
        path = candidate;
        if (WritePng(candidate, picture, error)) return true;
        // Removes the partial file, which also frees its number for the next try.
        unlink(candidate.c_str());
        return false;
    }
    error = "korvelan-001.png to korvelan-999.png all exist already";
    return false;
}

}  // namespace host
