/*
 * Turns a text into an SVG picture: libqrencode lays out the grid of modules, and each dark one
 * becomes a unit square in a single path on a white ground.
 */
#include "serve/teacher_qr.h"

#include <qrencode.h>

#include <memory>

namespace serve {

std::string QrSvg(const std::string& text) {
    // Version 0 lets the library choose the smallest code that fits the text.
    std::unique_ptr<QRcode, void (*)(QRcode*)> code(
        QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M), QRcode_free);
    if (!code || code->width <= 0) return {};
    constexpr int kQuiet = 4;
    // The smallest code, 21 modules wide, gives a picture of 21 + 2 * 4 = 29 units.
    const int width = code->width, size = width + 2 * kQuiet;
    std::string path;
    for (int y = 0; y < width; ++y)
        for (int x = 0; x < width; ++x)
            // The low bit of each module is its colour (1: dark).
            if (code->data[y * width + x] & 1)
                path += "M" + std::to_string(x + kQuiet) + " " + std::to_string(y + kQuiet) +
                        "h1v1h-1z";
    const std::string box = std::to_string(size);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + box + " " + box +
           "\" shape-rendering=\"crispEdges\"><rect width=\"" + box + "\" height=\"" + box +
           "\" fill=\"#fff\"/><path fill=\"#000\" d=\"" + path + "\"/></svg>\n";
}

}  // namespace serve
