// The graphics library's program-wide state, its table of drawing entry
// points and the video modes it can set.  One set of drawing operations
// serves several kinds of display memory by calling through the table;
// `InstallVgaDriver` fills it for 16-colour planar EGA/VGA memory.
#pragma once

#include <cstdint>

namespace graphics {

// A real-mode far pointer (offset, then segment, as it sits in memory).
struct FarPointer {
    uint16_t offset = 0;
    uint16_t segment = 0;
    bool IsNull() const { return offset == 0 && segment == 0; }
    bool operator==(const FarPointer&) const = default;
};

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

// The library's variables, statically initialised.  The font slots are kept
// with the font code (graphics/fonts.h); everything else is here.
struct GraphicsState {
    int16_t SavedClipFlag = -1;
    int16_t CurrentMode = 0;
    int16_t WriteMode = 0;  // 0 replace, 1 XOR
    int16_t ClipEnabled = 0;
    int16_t ClipLeft = 0, ClipTop = 0, ClipRight = 0, ClipBottom = 0;  // inclusive
    int16_t ExternalOutput = 0;
    int16_t ExternalDriverKind = 0;
    int16_t CurrentY = 0, CurrentX = 0;
    uint16_t VideoSegment = 0xB800;
    int16_t SpanClipped = 0;
    int16_t BytesPerRow = 80;
    GraphicsDriverTable Table;
    int16_t FillStep = 1;
    ModeHookEntry ModeHook = nullptr;
    FarPointer RomFontPointer;
    int16_t WorldLeft = 0, WorldTop = 0, WorldRight = 0, WorldBottom = 0;
    int16_t ViewLeft = 0, ViewTop = 0, ViewRight = 0, ViewBottom = 0;
    int16_t WorldEnabled = 0;
    float ScaleX = 0.0f, ScaleY = 0.0f;
    // Screen ends of the last line `DrawLine` converted from world units.
    int16_t LineX1 = 0, LineX2 = 0, LineY1 = 0, LineY2 = 0;
    // Bank register (port 39Ah) value of the externally driven adapter,
    // written back after each of its pixel reads; only its driver changes it.
    uint8_t SavedBank = 0;
};

// The one program-wide instance.
GraphicsState& State();
// Back to the initial values (a fresh program); for tests.
void ResetGraphicsState();

// Library mode numbers the program uses.
constexpr int16_t kModeText80x25 = 3;
constexpr int16_t kModeVga640x480 = 18;

// Fills the table for planar 16-colour memory at A000h; does not touch the
// display.
void InstallVgaDriver();

// Puts the adapter into a library mode (the mode table of the library);
// option and colour as that mode uses them.  Returns 0 in every case;
// unlisted modes (and every number outside 0 to 255) change nothing, as do
// modes 30 to 32 while no `ModeHook` is installed.
int16_t SetVideoMode(int16_t mode, int16_t option, int16_t colour);

// INT 10h AH=00h AL=low byte of mode; `CurrentMode` = mode on success.
// Returns CallInterrupt's result (0 = success).
int16_t BiosSetMode(int16_t mode);

// -1 (nothing changed) unless 0 <= index <= 15 and 0 <= value <= 63.
int16_t SetPaletteRegister(int16_t index, int16_t value);

// Border colour; -1 unless `CurrentMode` is 13.
int16_t SetOverscanColour(int16_t colour);

// Programs the monochrome graphics adapter: 1 graphics, 0 text.
void SetHerculesMode(int16_t graphics);

// Appends one byte to the Professional Graphics Controller's command FIFO
// in C000:6000, waiting while it is full.  A controller that drains nothing
// for 65536 polls is taken as absent and the byte is dropped.
void PgcSendByte(uint8_t byte);

// The 640x480 16-colour set-up of a VEGA adapter through its ROM.  The ROM
// reads the mode parameters from emulated memory, so they are copied to
// kVegaParameterSegment:0000 first.
void VegaSetMode();
constexpr uint16_t kVegaParameterSegment = 0x0F00;

// 0 when a VEGA adapter is present, 1 otherwise.
int16_t IsVegaAdapter();

// The VEGA mode parameter table (64 bytes) handed to the adapter ROM.
const uint8_t* VegaModeParameters();

}  // namespace graphics
