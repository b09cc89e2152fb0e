// Printing the graphics screen: choose the routine that fits the printer,
// then dump through it.  Results: 0 done, -1 option not offered for the
// mode, -2 mode cannot be dumped, -3 copies outside 1 to 99, -5 stopped
// with Esc, -6 printer type not 0, 1 or 3, -7 a byte was not delivered.
#pragma once

#include <cstdint>

namespace printdump {

// Printer types, the first argument of `ScreenDump`.
constexpr int16_t kEpson = 0;
constexpr int16_t kIbmGraphics = 1;
constexpr int16_t kHpPcl = 3;

// Store the PCL or the dot-matrix routine in the driver table's
// `ScreenDumpRoutine` slot.  Result 0.
int16_t SelectPclDump();
int16_t SelectDotMatrixDump();

// Dot matrix: p2 option, p3 margin in columns, p4 line feeds before, p5 form
// feed after each copy, p7 colour passes.  PCL: p2 option, p3 margin in dots,
// p4 blank rows before, p5 reset at the end; the printer makes the copies.
int16_t ScreenDump(int16_t type, int16_t p2, int16_t p3, int16_t p4, int16_t p5, int16_t copies,
                   int16_t p7);

}  // namespace printdump
