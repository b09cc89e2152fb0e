// The video modes the graphics library can set, and the adapters it sets
// them on: the BIOS modes, the monochrome graphics card, the Professional
// Graphics Controller and the VEGA adapter.
#pragma once

#include <cstdint>

namespace graphics {

// Library mode numbers the program uses.
constexpr int16_t kModeText80x25 = 3;
constexpr int16_t kModeVga640x480 = 18;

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
