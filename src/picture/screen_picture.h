// The emulated display as a picture: text screens drawn with the adapter's
// 8x16 ROM font (640x400 for 80x25), graphics screens as the adapter shows
// them (640x480 for the charts), each with its 16 colours; and the saving
// of such a picture as a PNG file.
#pragma once

#include <array>
#include <string>

#include "platform/display_view.h"

namespace picture {

// The 16 colours of the colour text screen as the adapter shows them after
// a text mode set.
const std::array<platform::Rgb, 16>& TextPalette();

// The current screen as a picture: the graphics frame in graphics modes,
// the text cells drawn with the 8x16 font otherwise (blink shown as its
// steady colours).  False when a graphics mode shows no picture.
bool CaptureScreen(const platform::DisplayView& display, platform::GraphicsFrame& picture);

// Writes `picture` as an 8-bit palette PNG with its 16 colours (see
// WritePngFile: complete or not there).  False with a one-line reason in
// `error`.
bool WritePng(const std::string& path, const platform::GraphicsFrame& picture, std::string& error);

// Captures the screen into `path`; false with a reason in `error`.
bool SaveScreen(const platform::DisplayView& display, const std::string& path, std::string& error);

// F12: captures the screen into korvelan-NNN.png in `directory`, NNN the
// first number from 001 whose file does not exist yet (never overwrites).
// The path written goes to `path`; false with a reason in `error`.
bool SaveNumberedScreenshot(const platform::DisplayView& display, const std::string& directory,
                            std::string& path, std::string& error);

}  // namespace picture
