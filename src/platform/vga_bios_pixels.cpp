// The graphics BIOS pixel write and read (INT 10h AH 0Ch/0Dh).
#include "platform/vga_bios_service.h"

namespace platform {

// The result is 0 off the picture and in text mode, which a caller cannot tell from a pixel of
// colour 0.
uint8_t VgaBios::GetPixel(int x, int y) const {
    const VgaGeometry& g = Adapter.Geometry();
    if (x < 0 || y < 0 || x >= g.Width || y >= g.Height) return 0;
    switch (g.Layout) {
        case VgaLayout::Planar: {
            // Eight pixels share a byte, the leftmost in the top bit: with 80 bytes per row, (10,
            // 1) is byte 81, bit 5 in each plane.
            const auto a = static_cast<uint16_t>(y * g.BytesPerRow + x / 8);
            const int bit = 7 - x % 8;
            uint8_t c = 0;
            for (int p = 0; p < 4; ++p)
                c |= static_cast<uint8_t>(((Adapter.PlaneByte(p, a) >> bit) & 1) << p);
            // Plane p supplies bit p of the colour. A plane switched off in the enable register
            // reads as 0 here, although SetPixel writes all four.
            return c & (Adapter.Registers().Attribute[vgareg::kPlaneEnable] & 0x0F);
        }
        case VgaLayout::Cga4:
        case VgaLayout::Cga2: {
            const CgaPixel p = CgaPixelAt(x, y, g.BytesPerRow, CgaBits(g.Layout));
            return static_cast<uint8_t>((Pc.Bus().Peek(p.Address) >> p.Shift) & p.Mask);
        }
        case VgaLayout::Linear256: {
            // Neighbouring pixels go round the four planes: with 320 bytes per row, (5, 1) gives n
            // = 325, so plane 1, offset 81.
            const int n = y * g.BytesPerRow + x;
            return Adapter.PlaneByte(n & 3, static_cast<uint16_t>(n >> 2));
        }
        case VgaLayout::Text:
            break;
    }
    return 0;
}

// Points off the picture are dropped, so callers may run over its edge. With xorIn, the same call
// made twice restores the old pixel.
void VgaBios::SetPixel(int x, int y, uint8_t colour, bool xorIn) {
    const VgaGeometry& g = Adapter.Geometry();
    if (x < 0 || y < 0 || x >= g.Width || y >= g.Height) return;
    switch (g.Layout) {
        case VgaLayout::Planar: {
            const auto a = static_cast<uint16_t>(y * g.BytesPerRow + x / 8);
            const auto bit = static_cast<uint8_t>(0x80 >> (x % 8));
            for (int p = 0; p < 4; ++p) {
                uint8_t& b = Adapter.PlaneByte(p, a);
                const bool on = ((colour >> p) & 1) != 0;
                // A clear colour bit must erase the plane's bit in a plain write, but leaves it as
                // it was under XOR.
                if (xorIn)
                    b = static_cast<uint8_t>(b ^ (on ? bit : 0));
                else
                    b = static_cast<uint8_t>(on ? (b | bit) : (b & ~bit));
            }
            break;
        }
        case VgaLayout::Cga4:
        case VgaLayout::Cga2: {
            const CgaPixel p = CgaPixelAt(x, y, g.BytesPerRow, CgaBits(g.Layout));
            // The mask in its place in the byte cuts off surplus colour bits and keeps the other
            // pixels sharing that byte.
            const auto mask = static_cast<uint8_t>(p.Mask << p.Shift);
            const auto value = static_cast<uint8_t>((colour << p.Shift) & mask);
            const uint8_t old = Pc.ReadLinear(p.Address);
            Pc.WriteLinear(p.Address,
                           static_cast<uint8_t>(xorIn ? old ^ value : (old & ~mask) | value));
            return;  // the bus write tells the hosts
        }
        case VgaLayout::Linear256: {
            const int n = y * g.BytesPerRow + x;
            uint8_t& b = Adapter.PlaneByte(n & 3, static_cast<uint16_t>(n >> 2));
            b = xorIn ? static_cast<uint8_t>(b ^ colour) : colour;
            break;
        }
        case VgaLayout::Text:
            return;
    }
    // Planar and linear writes go into the plane bytes by reference, past the bus, so the change
    // is reported here.
    Pc.NoteVideoChange();
}

}  // namespace platform
