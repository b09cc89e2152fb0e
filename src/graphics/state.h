// The graphics library's program-wide variables, the driver table among
// them, in one statically initialised record.
#pragma once

#include <cstdint>

#include "graphics/driver_table.h"

namespace graphics {

// A real-mode far pointer (offset, then segment, as it sits in memory).
struct FarPointer {
    uint16_t Offset = 0;
    uint16_t Segment = 0;
    bool IsNull() const { return Offset == 0 && Segment == 0; }
    bool operator==(const FarPointer&) const = default;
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

}  // namespace graphics
