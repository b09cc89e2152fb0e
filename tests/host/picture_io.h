// Test helpers for pictures: a fake graphics adapter, a PNG reader, and the
// decoding of what the terminal is sent (sixel through sixel2png, kitty by
// its base64 payload).
#pragma once

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display_view.h"

namespace picture_io {

// The 16 colours of the adapter after a mode set.
inline std::array<platform::Rgb, 16> StandardPalette() {
    // The index works as bits: 1 adds blue, 2 green and 4 red, at 170 each, and 8 adds 85 to all
    // three. So 12 (8 + 4) is 255, 85, 85. Index 6 is the exception: its green is 85, which makes
    // brown instead of dark yellow.
    return {{{0, 0, 0},
             {0, 0, 170},
             {0, 170, 0},
             {0, 170, 170},
             {170, 0, 0},
             {170, 0, 170},
             {170, 85, 0},
             {170, 170, 170},
             {85, 85, 85},
             {85, 85, 255},
             {85, 255, 85},
             {85, 255, 255},
             {255, 85, 85},
             {255, 85, 255},
             {255, 255, 85},
             {255, 255, 255}}};
}

// One byte a pixel, row after row, each an index into the palette. Index 0 is black, so the frame
// starts all black.
inline platform::GraphicsFrame BlankFrame(int width = 640, int height = 480) {
    platform::GraphicsFrame frame;
    frame.Width = width;
    frame.Height = height;
    frame.Pixels.assign(static_cast<size_t>(width) * height, 0);
    frame.Palette = StandardPalette();
    return frame;
}

// `colour` is a palette index, not an RGB value. The point must lie inside the frame, as nothing
// checks it: in a 640-wide frame (3, 2) is byte 2 * 640 + 3 = 1283.
inline void Plot(platform::GraphicsFrame& f, int x, int y, uint8_t colour) {
    f.Pixels[static_cast<size_t>(y) * f.Width + x] = colour;
}

// Shows whatever frame a test puts in it.
class FakeAdapter : public platform::GraphicsSource {
  public:
    platform::GraphicsFrame frame = BlankFrame();
    bool ReadFrame(platform::GraphicsFrame& out) const override {
        // Hands out a copy, so a test can change `frame` between reads without touching a picture
        // already taken.
        out = frame;
        return true;
    }
};

struct RgbImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // 3 bytes a pixel
    // The point must lie inside the image. With a width of 640, (3, 2) starts at byte 1283 * 3 =
    // 3849.
    platform::Rgb At(int x, int y) const {
        const uint8_t* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
        return {p[0], p[1], p[2]};
    }
};

// Any PNG from an open file as 8-bit RGB; false when it cannot be read.
// The file is closed.
inline bool ReadPngFrom(std::FILE* file, RgbImage& image, png_byte* colourType = nullptr,
                        int* paletteSize = nullptr) {
    if (file == nullptr) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    bool ok = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        if (colourType != nullptr) *colourType = png_get_color_type(png, info);
        if (paletteSize != nullptr) {
            png_colorp palette = nullptr;
            int count = 0;
            png_get_PLTE(png, info, &palette, &count);
            *paletteSize = count;
        }
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_strip_alpha(png);
        png_set_gray_to_rgb(png);
        png_read_update_info(png, info);
        image.width = static_cast<int>(png_get_image_width(png, info));
        image.height = static_cast<int>(png_get_image_height(png, info));
        image.rgb.assign(static_cast<size_t>(image.width) * image.height * 3, 0);
        std::vector<png_bytep> rows(static_cast<size_t>(image.height));
        for (int y = 0; y < image.height; ++y)
            rows[static_cast<size_t>(y)] =
                image.rgb.data() + static_cast<size_t>(y) * image.width * 3;
        png_read_image(png, rows.data());
        ok = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return ok;
}

// Any PNG file as 8-bit RGB; false when it cannot be read.
inline bool ReadPng(const std::string& path, RgbImage& image, png_byte* colourType = nullptr,
                    int* paletteSize = nullptr) {
    return ReadPngFrom(std::fopen(path.c_str(), "rb"), image, colourType, paletteSize);
}

// Decodes a sixel stream with libsixel's sixel2png.
inline bool DecodeSixel(std::string_view stream, const std::string& directory, RgbImage& image) {
    // Fixed names: a second call with the same directory overwrites the first one's files.
    const std::string in = directory + "/picture.six", out = directory + "/picture.png";
    std::FILE* file = std::fopen(in.c_str(), "wb");
    if (file == nullptr) return false;
    std::fwrite(stream.data(), 1, stream.size(), file);
    // Closing flushes the stream to disk before the other process opens it.
    std::fclose(file);
    const std::string command = "sixel2png -i '" + in + "' -o '" + out + "' 2>/dev/null";
    // Also nonzero when sixel2png is not installed, as the shell then fails.
    if (std::system(command.c_str()) != 0) return false;
    return ReadPng(out, image);
}

// The 6-bit value of a base64 digit, or -1 for other characters, the padding '=' included.
inline int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// The pixels of a kitty graphics stream: every APC "ESC _ G keys ; payload
// ESC \" chunk's payload joined and base64-decoded.  f=100 (PNG), or f=32
// (RGBA) or f=24 (RGB) with s= and v= giving the size.  False when the
// stream is not that.
inline bool DecodeKitty(std::string_view stream, RgbImage& image) {
    std::vector<uint8_t> bytes;
    int format = 32, width = 0, height = 0;
    size_t at = 0;
    bool any = false;
    while ((at = stream.find("\x1b_G", at)) != std::string_view::npos) {
        const size_t end = stream.find("\x1b\\", at);
        if (end == std::string_view::npos) return false;
        const std::string_view chunk = stream.substr(at + 3, end - at - 3);
        const size_t semi = chunk.find(';');
        const std::string_view keys = chunk.substr(0, semi);
        size_t k = 0;
        while (k < keys.size()) {
            size_t comma = keys.find(',', k);
            if (comma == std::string_view::npos) comma = keys.size();
            const std::string_view kv = keys.substr(k, comma - k);
            if (kv.size() > 2 && kv[1] == '=') {
                const int value = std::atoi(std::string(kv.substr(2)).c_str());
                if (kv[0] == 'f') format = value;
                if (kv[0] == 's') width = value;
                if (kv[0] == 'v') height = value;
            }
            k = comma + 1;
        }
        // Each chunk is base64 of its own, padded at its end.
        if (semi != std::string_view::npos) {
            int buffer = 0, bits = 0;
            for (char c : chunk.substr(semi + 1)) {
                const int v = Base64Value(c);
                if (v < 0) continue;
                buffer = ((buffer << 6) | v) & 0xFFFFFF;
                bits += 6;
                if (bits >= 8) {
                    bits -= 8;
                    bytes.push_back(static_cast<uint8_t>((buffer >> bits) & 0xFF));
                }
            }
        }
        any = true;
        at = end + 2;
    }
    if (any && format == 100) return ReadPngFrom(fmemopen(bytes.data(), bytes.size(), "rb"), image);
    if (!any || width <= 0 || height <= 0 || (format != 32 && format != 24)) return false;
    const int step = format / 8;
    if (bytes.size() < static_cast<size_t>(width) * height * step) return false;
    image.width = width;
    image.height = height;
    image.rgb.resize(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i)
        std::memcpy(&image.rgb[i * 3], &bytes[i * step], 3);
    return true;
}

}  // namespace picture_io
