// The graphics library's table of drawing entry points.  One set of drawing
// operations serves several kinds of display memory by calling through the
// table; `InstallVgaDriver` fills it for 16-colour planar EGA/VGA memory.
#pragma once

#include <cstdint>

namespace graphics {

// Entry points of the driver table.  Every slot may be null; callers of the
// "External" slots check them, the planar slots are trusted once
// `InstallVgaDriver` has run.
using PutPixelEntry = void (*)(int16_t x, int16_t y, int16_t colour);
using ReadPixelEntry = int16_t (*)(int16_t x, int16_t y);
using DrawLineEntry = void (*)(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
using SetClipEntry = void (*)(int16_t enabled, int16_t left, int16_t top, int16_t right,
                              int16_t bottom);
using VerticalSpanEntry = void (*)(int16_t x, int16_t y, int16_t count, int16_t colour);
using HorizontalSpanEntry = void (*)(int16_t x1, int16_t x2, int16_t y, int16_t colour);
using FillSpanEntry = void (*)(int16_t x1, int16_t x2, int16_t y, int16_t colour);
using PixelAddressEntry = uint16_t (*)(int16_t x, int16_t y);
using FillRectangleEntry = int16_t (*)(int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                                       int16_t colour);
// The selected printer dump.  The dispatcher hands it five of its seven
// arguments, chosen by printer type, not by the routine the slot holds:
// (type, p2, p3, p4, p7) for the dot-matrix types, (p2, p3, p4, p5, copies)
// for PCL.
using ScreenDumpEntry = int16_t (*)(int16_t a1, int16_t a2, int16_t a3, int16_t a4, int16_t a5);
// The entry of an externally driven adapter (modes 30 to 32): function 0
// back to text, 1 to 3 its graphics modes; colour the background.  With no
// entry installed those modes are not available and nothing is called.
using ModeHookEntry = void (*)(int16_t function, int16_t colour);

struct GraphicsDriverTable {
    PutPixelEntry PutPixel = nullptr;
    DrawLineEntry DrawLine = nullptr;
    PutPixelEntry ExternalPutPixel = nullptr;
    ReadPixelEntry ExternalReadPixel = nullptr;
    DrawLineEntry ExternalDrawLine = nullptr;
    SetClipEntry ExternalSetClip = nullptr;
    VerticalSpanEntry VerticalSpan = nullptr;
    HorizontalSpanEntry HorizontalSpan = nullptr;
    FillSpanEntry FillSpan = nullptr;
    PixelAddressEntry PixelAddress = nullptr;
    FillRectangleEntry ExternalFillRectangle = nullptr;
    ScreenDumpEntry ScreenDumpRoutine = nullptr;
};

// Fills the table for planar 16-colour memory at A000h; does not touch the
// display.
void InstallVgaDriver();

}  // namespace graphics
