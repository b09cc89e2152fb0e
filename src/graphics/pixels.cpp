#include "graphics/pixels.h"

#include <algorithm>
#include <cstdint>

#include "graphics/driver_table.h"
#include "graphics/state.h"
#include "graphics/world.h"
#include "platform/machine.h"

namespace graphics {

namespace {

constexpr uint16_t kSequencerIndex = 0x3C4;
constexpr uint16_t kSequencerData = 0x3C5;
constexpr uint16_t kGraphicsIndex = 0x3CE;
constexpr uint16_t kGraphicsData = 0x3CF;
constexpr uint8_t kMapMask = 0x02;
constexpr uint8_t kRotateFunction = 0x03;
constexpr uint8_t kReadMapSelect = 0x04;
constexpr uint8_t kBitMask = 0x08;
constexpr uint8_t kFunctionReplace = 0x00;
constexpr uint8_t kFunctionXor = 0x18;
constexpr uint16_t kBankPort = 0x39A;

// Masks by x mod 8: this pixel and those right of it, this pixel and those
// left of it, this pixel alone.
constexpr uint8_t kLeftMask[8] = {0xFF, 0x7F, 0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
constexpr uint8_t kRightMask[8] = {0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};
constexpr uint8_t kPixelMask[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

void Sequencer(platform::Machine& pc, uint8_t index, uint8_t value) {
    pc.Out(kSequencerIndex, index);
    pc.Out(kSequencerData, value);
}

void GraphicsController(platform::Machine& pc, uint8_t index, uint8_t value) {
    pc.Out(kGraphicsIndex, index);
    pc.Out(kGraphicsData, value);
}

// The state is looked up once per entry point and handed down: every
// pixel of a line comes through `PutPixel`, and the look-up is a call.

// Bytes from one pixel row to the next in the planes.
int32_t RowBytes(const GraphicsState& s) {
    return s.CurrentMode == 13 ? 40 : 80;
}

// The pixels a plane can hold without a row spilling into the next one or
// the offset running past 64 KB.
struct PlaneArea {
    int32_t Width;
    int32_t Rows;
};

PlaneArea Area(const GraphicsState& s) {
    const int32_t rowBytes = RowBytes(s);
    return {rowBytes * 8, 0x10000 / rowBytes};
}

bool OnPlanes(const PlaneArea& area, int32_t x, int32_t y) {
    // A negative coordinate is a large unsigned one.
    return static_cast<uint32_t>(x) < static_cast<uint32_t>(area.Width) &&
           static_cast<uint32_t>(y) < static_cast<uint32_t>(area.Rows);
}

// The planes a colour reaches: its low four bits, except on a 64 KB EGA in
// mode 16, where planes pair up (0 with 1, 2 with 3) and colour bits 0 and 2
// choose the pairs.
uint8_t PlaneSet(platform::Machine& pc, const GraphicsState& s, int16_t colour) {
    const auto c = static_cast<uint16_t>(colour);
    if (s.CurrentMode == 16 && (pc.ReadByte(platform::kBiosDataSegment, 0x0087) & 0x60) == 0) {
        const uint16_t paired = c & 0x85;
        return static_cast<uint8_t>((paired | (paired << 1)) & 0x0F);
    }
    return static_cast<uint8_t>(c & 0x0F);
}

// The two-write update of one byte: the masked bits are cleared in all four
// planes (the read loads the latches, so the unmasked bits are written back
// as they were), then set in the colour's planes.  In XOR mode the function
// register turns the first write into a no-op and the second into a flip.
void UpdateByte(platform::Machine& pc, uint16_t segment, uint16_t offset, uint8_t mask,
                uint8_t planes) {
    GraphicsController(pc, kBitMask, mask);
    Sequencer(pc, kMapMask, 0xFF);
    (void)pc.ReadByte(segment, offset);
    // Writes do not reload the latches, so the one read above serves both this write and the next.
    // Without that read the unmasked bits would come from whatever byte was read last.
    pc.WriteByte(segment, offset, 0x00);
    Sequencer(pc, kMapMask, planes);
    pc.WriteByte(segment, offset, 0xFF);
}

void BeginWrite(platform::Machine& pc, const GraphicsState& s) {
    pc.DisableInterrupts();
    if (s.WriteMode == 1) GraphicsController(pc, kRotateFunction, kFunctionXor);
}

// Must follow every BeginWrite. Later drawing counts on the function register standing at replace
// and on an open Bit Mask, so both are put back before interrupts come on again.
void EndWrite(platform::Machine& pc) {
    GraphicsController(pc, kRotateFunction, kFunctionReplace);
    GraphicsController(pc, kBitMask, 0xFF);
    pc.EnableInterrupts();
}

int16_t Narrow(int32_t v) {
    return static_cast<int16_t>(v);
}

// The clip tests of `DrawLine` for a span along one axis: the start is moved
// up to the low edge or the span dropped when it starts beyond the high edge,
// and likewise for the end.  False when nothing is left to draw.
bool ClipSpan(int32_t& first, int32_t& last, int32_t low, int32_t high) {
    if (first < low) {
        first = low;
    } else if (first > high) {
        return false;
    }
    if (last > high) {
        last = high;
    } else if (last < low) {
        return false;
    }
    return true;
}

// `PixelAddress` for the mode in `s`.
uint16_t PlanarAddress(const GraphicsState& s, int16_t x, int16_t y) {
    const auto column = static_cast<uint16_t>(static_cast<uint16_t>(x) >> 3);
    const uint32_t row = static_cast<uint16_t>(y);
    // y * 80 as y * 64 + y * 16, halved for mode 13 before it is kept to the
    // 16 bits of the adapter's window: halving after the cut would fold rows
    // 820 to 1637 of mode 13, which the plane holds, back onto the top.
    uint32_t rowOffset = (row << 6) + (row << 4);
    if (s.CurrentMode == 13) rowOffset >>= 1;
    return static_cast<uint16_t>(rowOffset + column);
}

uint16_t AddressFor(const GraphicsState& s, int16_t x, int16_t y) {
    const PixelAddressEntry entry = s.Table.PixelAddress;
    return entry != nullptr ? entry(x, y) : PlanarAddress(s, x, y);
}

}  // namespace

uint16_t PixelAddress(int16_t x, int16_t y) {
    return PlanarAddress(State(), x, y);
}

// Every pixel of a line that is neither level nor upright comes through
// here: the adapter's inline port and memory handlers are folded into it.
[[gnu::flatten]] void PutPixel(int16_t x, int16_t y, int16_t colour) {
    GraphicsState& s = State();
    if (s.ClipEnabled == 1 && s.SpanClipped == 0 &&
        (x < s.ClipLeft || x > s.ClipRight || y < s.ClipTop || y > s.ClipBottom)) {
        return;
    }
    if (!OnPlanes(Area(s), x, y)) return;
    platform::Machine& pc = platform::Pc();
    // All the state asked for before the first port write, which (as far as
    // the compiler can tell) might change it.
    const uint8_t planes = PlaneSet(pc, s, colour);
    const uint16_t segment = s.VideoSegment;
    const uint16_t offset = PlanarAddress(s, x, y);
    BeginWrite(pc, s);
    UpdateByte(pc, segment, offset, kPixelMask[x & 7], planes);
    EndWrite(pc);
}

void VerticalSpan(int16_t x, int16_t y, int16_t count, int16_t colour) {
    GraphicsState& s = State();
    const PlaneArea area = Area(s);
    int32_t first = y;
    int32_t last = static_cast<int32_t>(y) + count - 1;
    if (x < 0 || x >= area.Width) return;
    first = std::max<int32_t>(first, 0);
    last = std::min<int32_t>(last, area.Rows - 1);
    if (first > last) return;

    platform::Machine& pc = platform::Pc();
    const uint8_t planes = PlaneSet(pc, s, colour);
    const uint8_t mask = kPixelMask[x & 7];
    const auto step = static_cast<uint16_t>(RowBytes(s));
    auto offset = PlanarAddress(s, x, Narrow(first));
    BeginWrite(pc, s);
    for (int32_t row = first; row <= last; ++row) {
        UpdateByte(pc, s.VideoSegment, offset, mask, planes);
        offset = static_cast<uint16_t>(offset + step);
    }
    EndWrite(pc);
}

void HorizontalSpan(int16_t x1, int16_t x2, int16_t y, int16_t colour) {
    GraphicsState& s = State();
    const PlaneArea area = Area(s);
    if (y < 0 || y >= area.Rows) return;
    const int32_t first = std::max<int32_t>(x1, 0);
    const int32_t last = std::min<int32_t>(x2, area.Width - 1);
    if (first > last) return;

    platform::Machine& pc = platform::Pc();
    const uint8_t planes = PlaneSet(pc, s, colour);
    const uint16_t segment = s.VideoSegment;
    auto offset = PlanarAddress(s, Narrow(first), y);
    const int32_t n = (last >> 3) - (first >> 3);
    const uint8_t left = kLeftMask[first & 7];
    const uint8_t right = kRightMask[last & 7];

    BeginWrite(pc, s);
    if (n == 0) {
        UpdateByte(pc, segment, offset, static_cast<uint8_t>(left & right), planes);
    } else {
        UpdateByte(pc, segment, offset, left, planes);
        offset = static_cast<uint16_t>(offset + 1);
        const int32_t whole = n - 1;
        GraphicsController(pc, kBitMask, 0xFF);
        if (s.WriteMode == 1) {
            Sequencer(pc, kMapMask, planes);
            for (int32_t i = 0; i < whole; ++i) {
                const auto at = static_cast<uint16_t>(offset + i);
                (void)pc.ReadByte(segment, at);
                pc.WriteByte(segment, at, 0xFF);
            }
        } else if (whole > 0) {
            Sequencer(pc, kMapMask, 0xFF);
            for (int32_t i = 0; i < whole; ++i) {
                pc.WriteByte(segment, static_cast<uint16_t>(offset + i), 0x00);
            }
            Sequencer(pc, kMapMask, planes);
            for (int32_t i = 0; i < whole; ++i) {
                pc.WriteByte(segment, static_cast<uint16_t>(offset + i), 0xFF);
            }
        }
        offset = static_cast<uint16_t>(offset + whole);
        UpdateByte(pc, segment, offset, right, planes);
    }
    EndWrite(pc);
}

void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
    GraphicsState& s = State();
    if (s.WorldEnabled == 1) {
        const ScreenPoint a = WorldToScreen(x1, y1);
        const ScreenPoint b = WorldToScreen(x2, y2);
        s.LineX1 = a.X;
        s.LineY1 = a.Y;
        s.LineX2 = b.X;
        s.LineY2 = b.Y;
        x1 = a.X;
        y1 = a.Y;
        x2 = b.X;
        y2 = b.Y;
    }
    if (s.ExternalDriverKind != 0 || s.ExternalOutput == 1) {
        if (s.Table.ExternalDrawLine != nullptr) s.Table.ExternalDrawLine(x1, y1, x2, y2, colour);
        return;
    }

    // 32-bit from here on: the distance between two 16-bit ends needs 17 bits.
    int32_t ax = x1, ay = y1, bx = x2, by = y2;
    if (bx < ax) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    const int32_t dx = bx - ax;
    const int32_t dy = by >= ay ? by - ay : ay - by;
    const int32_t sy = by >= ay ? 1 : -1;
    const GraphicsDriverTable& table = s.Table;

    if (dy == 0) {
        const bool clipped = s.ClipEnabled == 1;
        if (clipped) s.SpanClipped = 1;
        const bool visible = !clipped || (ClipSpan(ax, bx, s.ClipLeft, s.ClipRight) &&
                                          ay >= s.ClipTop && ay <= s.ClipBottom);
        if (visible && table.HorizontalSpan != nullptr) {
            table.HorizontalSpan(Narrow(ax), Narrow(bx), Narrow(ay), colour);
        }
    } else if (dx == 0) {
        if (by < ay) std::swap(ay, by);
        const bool clipped = s.ClipEnabled == 1;
        if (clipped) s.SpanClipped = 1;
        const bool visible = !clipped || (ax >= s.ClipLeft && ax <= s.ClipRight &&
                                          ClipSpan(ay, by, s.ClipTop, s.ClipBottom));
        // Rows outside the planes are never drawn, so cutting them off here
        // changes nothing but keeps the count within 16 bits.
        ay = std::max<int32_t>(ay, 0);
        by = std::min<int32_t>(by, Area(s).Rows - 1);
        if (visible && ay <= by && table.VerticalSpan != nullptr) {
            table.VerticalSpan(Narrow(ax), Narrow(ay), Narrow(by - ay + 1), colour);
        }
    } else if (table.PutPixel != nullptr) {
        const PutPixelEntry plot = table.PutPixel;
        if (dx == dy) {
            for (int32_t i = 0; i <= dx; ++i) plot(Narrow(ax + i), Narrow(ay + i * sy), colour);
        } else if (dy < dx) {
            const int32_t h = dx / 2;
            int32_t e = 0, x = ax, y = ay;
            for (int32_t i = 0; i <= dx; ++i) {
                plot(Narrow(x), Narrow(y), colour);
                ++x;
                e += dy;
                if (e > h) {
                    e -= dx;
                    y += sy;
                }
            }
        } else {
            const int32_t h = dy / 2;
            int32_t e = 0, x = ax, y = ay;
            for (int32_t i = 0; i <= dy; ++i) {
                plot(Narrow(x), Narrow(y), colour);
                y += sy;
                e += dx;
                if (e > h) {
                    e -= dy;
                    ++x;
                }
            }
        }
    }
    s.SpanClipped = 0;
}

int16_t FillRectangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
    GraphicsState& s = State();
    const int16_t worldWas = s.WorldEnabled;
    if (s.WorldEnabled == 1) {
        const ScreenPoint a = WorldToScreen(x1, y1);
        const ScreenPoint b = WorldToScreen(x2, y2);
        x1 = a.X;
        y1 = a.Y;
        x2 = b.X;
        y2 = b.Y;
        // The corners are in screen units now; with the flag still on, DrawLine would convert them
        // a second time. The old value is put back before the return, so no path between may leave
        // early.
        s.WorldEnabled = 0;
    }
    if ((s.CurrentMode == 4 || s.CurrentMode == 5) && s.FillStep == 1) {
        if (s.ClipEnabled == 1) {
            // std::clamp requires that its low bound is not above its high one, and std::max keeps
            // that true even when ClipRight is less than ClipLeft.
            x1 = std::clamp(x1, s.ClipLeft, std::max(s.ClipLeft, s.ClipRight));
            x2 = std::clamp(x2, s.ClipLeft, std::max(s.ClipLeft, s.ClipRight));
            y1 = std::clamp(y1, s.ClipTop, std::max(s.ClipTop, s.ClipBottom));
            y2 = std::clamp(y2, s.ClipTop, std::max(s.ClipTop, s.ClipBottom));
        }
        if (s.Table.FillSpan != nullptr) {
            // y is 32 bits wide so that the loop also ends when y2 is 32767. Rows run upwards in
            // number, so nothing is drawn when y1 is greater than y2.
            for (int32_t y = y1; y <= y2; ++y) s.Table.FillSpan(x1, x2, Narrow(y), colour);
        }
    } else if (s.ExternalDriverKind == 2 && s.FillStep == 1) {
        if (s.Table.ExternalFillRectangle != nullptr) {
            s.Table.ExternalFillRectangle(x1, y1, x2, y2, colour);
        }
    } else {
        const int32_t step = s.FillStep == 0 ? 1 : s.FillStep;
        for (int32_t y = y1; y <= y2; ++y) {
            // Rows are chosen by their own number, not by their distance from y1: with FillStep 3,
            // rows 4 to 10 give 6 and 9. Patterns in neighbouring rectangles therefore line up.
            if (y % step == 0) DrawLine(x1, Narrow(y), x2, Narrow(y), colour);
        }
    }
    s.WorldEnabled = worldWas;
    return 0;
}

int16_t ReadPixel(int16_t x, int16_t y) {
    GraphicsState& s = State();
    if (s.ExternalDriverKind != 0) {
        return s.Table.ExternalReadPixel != nullptr ? s.Table.ExternalReadPixel(x, y) : 0;
    }
    platform::Machine& pc = platform::Pc();
    const uint16_t segment = s.VideoSegment;
    const int bit = 7 - (x & 7);
    const int16_t mode = s.CurrentMode;
    switch (mode) {
        case 13:
        case 14:
        case 15:
        case 16:
        case 18:
        case 80: {
            const uint16_t offset = AddressFor(s, x, y);
            int16_t colour = 0;
            for (int plane = 3; plane >= 0; --plane) {
                GraphicsController(pc, kReadMapSelect, static_cast<uint8_t>(plane));
                const uint8_t b = pc.ReadByte(segment, offset);
                colour = static_cast<int16_t>((colour << 1) | ((b >> bit) & 1));
            }
            return colour;
        }
        case 17:
            return static_cast<int16_t>((pc.ReadByte(segment, AddressFor(s, x, y)) >> bit) & 1);
        case 19:
            return pc.ReadByte(segment, AddressFor(s, x, y));
        case 30:
        case 31:
        case 32: {
            const uint8_t b = pc.ReadByte(segment, AddressFor(s, x, y));
            const int16_t colour = (x & 1) == 0 ? (b >> 4) : (b & 0x0F);
            pc.Out(kBankPort, s.SavedBank);
            return colour;
        }
        default:
            break;
    }
    if (mode >= 0 && mode <= 5) {
        const int shift = 6 - 2 * (x & 3);
        return static_cast<int16_t>((pc.ReadByte(segment, AddressFor(s, x, y)) >> shift) & 3);
    }
    if ((mode >= 6 && mode <= 12) || mode == 20 || mode == 64) {
        return static_cast<int16_t>((pc.ReadByte(segment, AddressFor(s, x, y)) >> bit) & 1);
    }
    platform::CpuRegisters regs;
    regs.Ax = 0x0D00;
    regs.Bx = mode >= 128 ? 0x8000 : 0x0000;
    regs.Cx = static_cast<uint16_t>(x);
    regs.Dx = static_cast<uint16_t>(y);
    pc.Interrupt(0x10, regs);
    return regs.Al();
}

void InterleavedFillSpan(int16_t x1, int16_t x2, int16_t y, int16_t colour) {
    constexpr int32_t kWidth = 320, kHeight = 200;
    if (y < 0 || y >= kHeight) return;
    const int32_t first = std::max<int32_t>(x1, 0);
    const int32_t last = std::min<int32_t>(x2, kWidth - 1);
    if (first > last) return;
    platform::Machine& pc = platform::Pc();
    const auto bits = static_cast<uint8_t>(colour & 3);
    // Row 5 starts at 2 * 80 + 2000h = 8352; x = 10 in that row is in byte 8354 with a shift of 2.
    const int32_t rowStart = (y >> 1) * 80 + ((y & 1) != 0 ? 0x2000 : 0);
    const bool xorMode = State().WriteMode == 1;
    pc.DisableInterrupts();
    for (int32_t x = first; x <= last; ++x) {
        const auto offset = static_cast<uint16_t>(rowStart + (x >> 2));
        const int shift = 6 - 2 * (x & 3);
        const uint8_t old = pc.ReadByte(platform::kColourTextSegment, offset);
        const auto placed = static_cast<uint8_t>(bits << shift);
        // In replace mode the pixel's two bits are cleared before the colour goes in, so the other
        // three pixels of the byte stay as they were. In XOR mode colour 0 changes nothing.
        const auto value = xorMode ? static_cast<uint8_t>(old ^ placed)
                                   : static_cast<uint8_t>((old & ~(3 << shift)) | placed);
        pc.WriteByte(platform::kColourTextSegment, offset, value);
    }
    pc.EnableInterrupts();
}

}  // namespace graphics
