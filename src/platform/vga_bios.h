// BIOS video service (INT 10h) of the VGA, installed in front of the text
// BIOS: what it leaves (the text modes, cursor, scrolling, 0Fh) goes on to
// the service behind it.  One file per service (vga_bios_*.cpp).
//
//   00h  set mode 04h-06h, 0Dh-13h (registers, data area, INT 43h; display
//        memory cleared unless AL bit 7 is set); text modes reset the
//        adapter to text and go on; other numbers go on untouched
//   09h/0Ah, 0Eh  characters in graphics modes: the glyph cell painted in BL
//        on black, or XORed in when BL bit 7 is set; teletype advances the
//        cursor, wraps at the right edge and scrolls from the last row (a
//        cursor set below the screen writes nothing anyone sees)
//   0Bh  background/border (BH 0) and CGA palette (BH 1)
//   0Ch/0Dh  write/read pixel (AL bit 7 on a write: XOR)
//   10h  palette registers, overscan, DAC (AL 00h-03h, 07h-09h, 10h, 12h,
//        15h, 17h)
//   11h  AL 30h: ES:BP the font BH names, CX character height, DL rows - 1
//   12h  BL 10h: EGA information; 1Ah AL 00h: display combination (VGA)
#pragma once

#include <cstdint>

namespace platform {

class Machine;
class Vga;

void InstallVgaBios(Machine& machine, Vga& vga);

}  // namespace platform
