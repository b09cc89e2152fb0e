// The trainees' address as a QR code, an SVG picture that scales to any
// size (one path of dark squares, a quiet zone of four modules), to be
// read by phones from a projected screen.
#pragma once

#include <string>

namespace serve {

// The SVG of `text` as a QR code (error correction M); empty when the text
// does not fit one or libqrencode fails.
std::string QrSvg(const std::string& text);

}  // namespace serve
