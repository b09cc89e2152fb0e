// Writing PNG files: one writer for every program that saves a picture
// (screenshots, charts, printed pages).  A file is written under a
// temporary name beside its own and renamed when it is complete, so a full
// disk or a size limit never leaves a truncated or empty picture behind:
// the file is either all there or not there.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace picture {

enum class PngKind {
    Gray,     // one byte a pixel
    Rgb,      // three bytes a pixel: red, green, blue
    Palette,  // one palette index a pixel
};

struct PngImage {
    int Width = 0;
    int Height = 0;
    PngKind Kind = PngKind::Rgb;
    // The colours of the indices (Palette only; at most 256).
    std::vector<std::array<uint8_t, 3>> Colours;
    // Bits a pixel in the file: 8, or for Gray and Palette 1, 2 or 4 (the
    // rows the filler gives keep one byte a pixel).
    int BitDepth = 8;
    // Written as the file's physical resolution when both are above 0.
    int XDpi = 0;
    int YDpi = 0;
};

// Fills `row` with the pixels of row `y` (Width x bytes a pixel); called
// once for each row from the top.
using RowFiller = std::function<void(int y, uint8_t* row)>;

// Encodes `image` into `out` (replacing what it held), as the file would
// hold it.  False when the image is empty or libpng fails.
bool EncodePng(const PngImage& image, const RowFiller& rows, std::vector<uint8_t>& out);

// Writes `image` to `path` (temporary name, then rename).  False with a
// one-line reason naming the file in `error`; nothing is left behind then.
bool WritePngFile(const std::string& path, const PngImage& image, const RowFiller& rows,
                  std::string& error);

}  // namespace picture
