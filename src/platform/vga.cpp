#include "platform/vga.h"

#include <cstring>
#include <memory>

#include "platform/machine.h"

namespace platform {

namespace {

uint8_t RotateRight(uint8_t v, int n) {
    n &= 7;
    return static_cast<uint8_t>((v >> n) | (v << ((8 - n) & 7)));
}

// A DAC entry's 6-bit levels widened to 8 bits (the top bits repeated
// below, so 3Fh becomes FFh).
Rgb DacColour(const std::array<uint8_t, 3>& levels) {
    auto widen = [](uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); };
    return {widen(levels[0]), widen(levels[1]), widen(levels[2])};
}

// 8 pixel bytes, leftmost first, of one plane byte: byte j is bit 7 - j.
struct SpreadTable {
    std::array<uint64_t, 256> Bits{};
    constexpr SpreadTable() {
        for (int v = 0; v < 256; ++v) {
            uint64_t out = 0;
            for (int j = 0; j < 8; ++j)
                if ((v >> (7 - j)) & 1) out |= uint64_t{1} << (8 * j);
            Bits[static_cast<size_t>(v)] = out;
        }
    }
};
constexpr SpreadTable kSpread;

}  // namespace

Vga::Vga(Machine& machine) : Pc(machine), Recording(machine.Tracing()) {
    Regs.Sequencer[vgareg::kMapMask] = 0x0F;
    Regs.Graphics[vgareg::kColourDontCare] = 0x0F;
    Regs.Graphics[vgareg::kBitMask] = 0xFF;
    Regs.Attribute[vgareg::kPlaneEnable] = 0x0F;
    Regs.AttributeIndex = 0x20;
    Decode();
    LoadDefaultDac();
}

void Vga::NoteChange() {
    Pc.NoteVideoChange();
}

void Vga::LoadDefaultDac() {
    // Index bits 0-2 are blue, green, red at 2/3 strength, bits 3-5 the same
    // colours at 1/3: the 64 colours of an EGA monitor on the 6-bit DAC.
    for (int i = 0; i < 64; ++i) {
        auto level = [i](int primary, int secondary) {
            return static_cast<uint8_t>(((i >> primary) & 1) * 42 + ((i >> secondary) & 1) * 21);
        };
        Regs.Dac[static_cast<size_t>(i)] = {level(2, 5), level(1, 4), level(0, 3)};
    }
    NoteChange();
}

void Vga::MovePlanes(uint32_t to, uint32_t from, uint32_t count) {
    std::memmove(&Words[to], &Words[from], count * sizeof(uint32_t));
    NoteChange();
}

void Vga::ClearPlanes(uint32_t at, uint32_t count) {
    std::memset(&Words[at], 0, count * sizeof(uint32_t));
    NoteChange();
}

void Vga::SetGeometry(const VgaGeometry& geometry) {
    CurrentGeometry = geometry;
    NoteChange();
}

// ------------------------------------------------------------------ CPU side

// Each register as the CPU side uses it; a per-plane bit becomes that
// plane's byte of the word, all ones or all zeros.  Map Mask and Bit Mask
// are also decoded on their own by the data port writes (vga.h): the two
// must stay what this makes of them.
void Vga::Decode() {
    const auto& seq = Regs.Sequencer;
    const auto& gc = Regs.Graphics;
    VgaAccess a;
    a.MapMask = kPlaneMasks[seq[vgareg::kMapMask] & 0x0Fu];
    a.Chain4 = (seq[vgareg::kMemoryMode] & 0x08) != 0;
    a.SetReset = kPlaneMasks[gc[vgareg::kSetReset] & 0x0Fu];
    a.EnableSetReset = kPlaneMasks[gc[vgareg::kEnableSetReset] & 0x0Fu];
    a.ColourCompare = kPlaneMasks[gc[vgareg::kColourCompare] & 0x0Fu];
    a.ColourDontCare = kPlaneMasks[gc[vgareg::kColourDontCare] & 0x0Fu];
    a.Rotate = gc[vgareg::kRotateFunction] & 7;
    a.Function = (gc[vgareg::kRotateFunction] >> 3) & 3;
    a.ReadPlane = gc[vgareg::kReadMapSelect] & 3;
    a.WriteMode = gc[vgareg::kGraphicsMode] & 3;
    a.ReadCompare = (gc[vgareg::kGraphicsMode] & 0x08) != 0;
    a.PlainRead = !a.Chain4 && !a.ReadCompare;
    a.BitMask = EveryPlane(gc[vgareg::kBitMask]);
    // Without rotation or set/reset, write mode 0 hands every plane the CPU
    // byte unchanged; replace and XOR then need no switch (`CpuWrite`).
    a.Plain = !a.Chain4 && a.WriteMode == 0 && a.Rotate == 0 && a.EnableSetReset == 0 &&
              (a.Function == 0 || a.Function == 3);
    a.XorLatch = a.Function == 3 ? ~uint32_t{0} : 0;
    Access = a;
}

// A read loads all four latches from the addressed byte.  Read mode 0
// returns the plane Read Map Select names (inline in vga.h); read mode 1
// returns a 1 for every pixel whose colour, in the planes Colour Don't Care
// keeps, equals Colour Compare.  In chain-4 the byte comes from plane
// offset mod 4 at offset div 4 and loads that plane's latch alone.
uint8_t Vga::ReadGeneral(uint16_t offset) {
    if (Access.Chain4) {
        PlaneBytes latches = Latches();
        latches[offset & 3u] = PlaneByte(offset & 3, static_cast<uint16_t>(offset >> 2));
        Latch = PlaneWord(latches);
        return latches[offset & 3u];
    }
    Latch = Words[offset];
    if (!Access.ReadCompare) return PlaneByte(Access.ReadPlane, offset);
    // A set bit in any compared plane where the pixel differs from the colour.
    uint32_t differ = (Latch ^ Access.ColourCompare) & Access.ColourDontCare;
    differ |= differ >> 16;
    differ |= differ >> 8;
    return static_cast<uint8_t>(~differ);
}

// The word for all four planes, by write mode (Graphics Mode bits 0-1):
//   0: the CPU byte rotated right by Data Rotate bits 0-2, or the set/reset
//      bit p as 00h/FFh in plane p where Enable Set/Reset bit p is set;
//   1: the latches themselves (no function, no bit mask);
//   2: CPU byte bit p as 00h/FFh in plane p;
//   3: set/reset bit p as 00h/FFh, under a bit mask ANDed with the rotated
//      CPU byte.
// Then (modes 0, 2, 3) the function of Data Rotate bits 3-4 against the
// latches (replace, AND, OR, XOR), and bits outside the bit mask come from
// the latches.  Only planes enabled in Map Mask are stored; the latches keep
// what the last read loaded.  In chain-4 the byte goes unchanged into plane
// offset mod 4 at offset div 4, if Map Mask enables that plane.
void Vga::WriteGeneral(uint16_t offset, uint8_t value) {
    const auto& gc = Regs.Graphics;
    if (Recording.Wants(TraceKind::PlaneWrite)) {
        Recording.Record({.Kind = TraceKind::PlaneWrite,
                          .Address = Linear(kGraphicsSegment, offset),
                          .Value = value,
                          .BitMask = static_cast<uint8_t>(gc[vgareg::kBitMask]),
                          .MapMask = static_cast<uint8_t>(Regs.Sequencer[vgareg::kMapMask]),
                          .Function = static_cast<uint8_t>(gc[vgareg::kRotateFunction])});
    }
    if (Access.Chain4) {
        if (std::bit_cast<PlaneBytes>(Access.MapMask)[offset & 3u] != 0)
            PlaneByte(offset & 3, static_cast<uint16_t>(offset >> 2)) = value;
        return;
    }
    const uint32_t rotated = EveryPlane(RotateRight(value, Access.Rotate));
    uint32_t bitMask = Access.BitMask;
    uint32_t data;
    switch (Access.WriteMode) {
        case 1:
            Store(offset, Latch);
            return;
        case 2:
            data = kPlaneMasks[value & 0x0Fu];
            break;
        case 3:
            data = Access.SetReset;
            bitMask &= rotated;
            break;
        default:
            data = (rotated & ~Access.EnableSetReset) | (Access.SetReset & Access.EnableSetReset);
            break;
    }
    switch (Access.Function) {
        case 1:
            data &= Latch;
            break;
        case 2:
            data |= Latch;
            break;
        case 3:
            data ^= Latch;
            break;
        default:
            break;
    }
    Store(offset, (data & bitMask) | (Latch & ~bitMask));
}

// ------------------------------------------------------------------ ports

void Vga::WriteAttribute(uint8_t value) {
    // 3C0h takes an index and a value in turn; reading the input status
    // port sets it back to expect an index.
    if (!Regs.AttributeExpectsData) {
        Regs.AttributeIndex = value & 0x3F;
    } else {
        const size_t index = Regs.AttributeIndex & 0x1Fu;
        if (index < Regs.Attribute.size()) Regs.Attribute[index] = value;
        NoteChange();
    }
    Regs.AttributeExpectsData = !Regs.AttributeExpectsData;
}

uint8_t Vga::DacRead() {
    const uint8_t v = Regs.Dac[Regs.DacReadIndex][Regs.DacReadComponent];
    if (++Regs.DacReadComponent == 3) {
        Regs.DacReadComponent = 0;
        ++Regs.DacReadIndex;
    }
    return v;
}

void Vga::DacWrite(uint8_t value) {
    Regs.DacPending[Regs.DacWriteComponent] = value & 0x3F;
    if (++Regs.DacWriteComponent == 3) {
        Regs.DacWriteComponent = 0;
        Regs.Dac[Regs.DacWriteIndex++] = Regs.DacPending;
        NoteChange();
    }
}

bool Vga::PortIn(uint16_t port, uint8_t& value) {
    auto indexed = [&value](const auto& file, uint8_t index) {
        value = index < file.size() ? static_cast<uint8_t>(file[index]) : 0xFF;
        return true;
    };
    switch (port) {
        case 0x3C0:
            value = Regs.AttributeIndex;
            return true;
        case 0x3C1:
            return indexed(Regs.Attribute, Regs.AttributeIndex & 0x1F);
        case 0x3C2:
            value = 0x00;  // input status 0: no switch sense, no CRT interrupt
            return true;
        case 0x3C4:
            value = static_cast<uint8_t>(Regs.SequencerIndex);
            return true;
        case 0x3C5:
            return indexed(Regs.Sequencer, static_cast<uint8_t>(Regs.SequencerIndex));
        case 0x3C6:
            value = Regs.DacMask;
            return true;
        case 0x3C7:
            value = Regs.DacLastReadMode ? 0x03 : 0x00;
            return true;
        case 0x3C8:
            value = Regs.DacWriteIndex;
            return true;
        case 0x3C9:
            value = DacRead();
            return true;
        case 0x3CA:
            value = Regs.FeatureControl;
            return true;
        case 0x3CC:
            value = Regs.MiscOutput;
            return true;
        case 0x3CE:
            value = static_cast<uint8_t>(Regs.GraphicsIndex);
            return true;
        case 0x3CF:
            return indexed(Regs.Graphics, static_cast<uint8_t>(Regs.GraphicsIndex));
        case 0x3D4:
            value = Regs.CrtIndex;
            return true;
        case 0x3D5:
            return indexed(Regs.Crt, Regs.CrtIndex);
        case 0x3D8:
            value = Regs.CgaModeControl;
            return true;
        case 0x3D9:
            value = Regs.ColourSelect;
            return true;
        default:
            break;
    }
    // Input status 1 at the CRT base the BIOS data area names (3DAh on this
    // colour adapter): bit 0 display disabled, bit 3 vertical retrace.  It
    // alternates between drawing and a retrace so every "wait for the retrace
    // to end / begin" loop finishes at once.  Reading it also sets the
    // attribute flip-flop back to expect an index.
    const uint16_t crt = Pc.ReadWord(kBiosDataSegment, bda::kCrtBasePort);
    if (port == static_cast<uint16_t>(crt + 6)) {
        Retrace = Retrace != 0 ? 0x00 : 0x09;
        value = Retrace;
        Regs.AttributeExpectsData = false;
        return true;
    }
    return false;
}

// The ports but the sequencer's and graphics controller's (vga.h).
bool Vga::OtherPortOut(uint16_t port, uint8_t value) {
    // Only registers that change the picture tell the hosts to redraw.
    switch (port) {
        case 0x3C0:
        case 0x3C1:
            WriteAttribute(value);
            return true;
        case 0x3C2:
            Regs.MiscOutput = value;
            return true;
        case 0x3C6:
            Regs.DacMask = value;
            NoteChange();
            return true;
        case 0x3C7:
            Regs.DacReadIndex = value;
            Regs.DacReadComponent = 0;
            Regs.DacLastReadMode = true;
            return true;
        case 0x3C8:
            Regs.DacWriteIndex = value;
            Regs.DacWriteComponent = 0;
            Regs.DacLastReadMode = false;
            return true;
        case 0x3C9:
            DacWrite(value);
            return true;
        case 0x3D4:
            Regs.CrtIndex = value;
            return true;
        case 0x3D5:
            if (Regs.CrtIndex < Regs.Crt.size()) Regs.Crt[Regs.CrtIndex] = value;
            NoteChange();
            return true;
        case 0x3D8:
            Regs.CgaModeControl = value;
            return true;
        case 0x3D9:
            Regs.ColourSelect = value;
            NoteChange();
            return true;
        case 0x3DA:
            Regs.FeatureControl = value;
            return true;
        default:
            return false;
    }
}

// ------------------------------------------------------------------ monitor

// Palette register value (6 bits); with mode control bit 7 its bits 4-5
// come from colour select bits 0-1; colour select bits 2-3 are always DAC
// index bits 6-7.
Rgb Vga::PaletteColour(int index) const {
    const uint8_t palette = Regs.Attribute[static_cast<size_t>(index & 15)] & 0x3F;
    const uint8_t select = Regs.Attribute[vgareg::kColourSelect];
    uint8_t dacIndex = palette;
    if ((Regs.Attribute[vgareg::kModeControl] & 0x80) != 0)
        dacIndex = static_cast<uint8_t>((palette & 0x0F) | ((select & 0x03) << 4));
    dacIndex = static_cast<uint8_t>((dacIndex | ((select & 0x0C) << 4)) & Regs.DacMask);
    return DacColour(Regs.Dac[dacIndex]);
}

bool Vga::ReadFrame(GraphicsFrame& frame) const {
    const VgaGeometry& g = CurrentGeometry;
    if (g.Layout == VgaLayout::Text || g.Width <= 0 || g.Height <= 0) return false;
    frame.Width = g.Width;
    frame.Height = g.Height;
    frame.Pixels.assign(static_cast<size_t>(g.Width) * static_cast<size_t>(g.Height), 0);
    for (int i = 0; i < 16; ++i) frame.Palette[static_cast<size_t>(i)] = PaletteColour(i);
    const uint16_t start =
        static_cast<uint16_t>((Regs.Crt[vgareg::kStartHigh] << 8) | Regs.Crt[vgareg::kStartLow]);
    uint8_t* out = frame.Pixels.data();
    switch (g.Layout) {
        case VgaLayout::Planar: {
            const uint64_t enable =
                (Regs.Attribute[vgareg::kPlaneEnable] & 0x0Fu) * 0x0101010101010101ull;
            for (int y = 0; y < g.Height; ++y) {
                for (int xb = 0; xb < g.Width / 8; ++xb) {
                    const auto q = std::bit_cast<PlaneBytes>(
                        Words[static_cast<uint16_t>(start + y * g.BytesPerRow + xb)]);
                    const uint64_t eight = (kSpread.Bits[q[0]] | kSpread.Bits[q[1]] << 1 |
                                            kSpread.Bits[q[2]] << 2 | kSpread.Bits[q[3]] << 3) &
                                           enable;
                    std::memcpy(out, &eight, 8);  // little-endian: byte 0 is the leftmost
                    out += 8;
                }
            }
            return true;
        }
        case VgaLayout::Cga4:
        case VgaLayout::Cga2: {
            const int bits = CgaBits(g.Layout);
            const MemoryBus& bus = Pc.Bus();
            for (int y = 0; y < g.Height; ++y) {
                for (int x = 0; x < g.Width; ++x) {
                    const CgaPixel p = CgaPixelAt(x, y, g.BytesPerRow, bits);
                    *out++ = static_cast<uint8_t>((bus.Peek(p.Address) >> p.Shift) & p.Mask);
                }
            }
            return true;
        }
        case VgaLayout::Linear256: {
            // Only the low 16 colours have a place in the frame; the DAC's
            // first 16 entries are their colours.
            for (size_t i = 0; i < 16; ++i) frame.Palette[i] = DacColour(Regs.Dac[i]);
            for (int n = 0; n < g.Width * g.Height; ++n)
                *out++ = PlaneByte(n & 3, static_cast<uint16_t>(n >> 2)) & 0x0F;
            return true;
        }
        case VgaLayout::Text:
            break;
    }
    return false;
}

// ------------------------------------------------------------------ install

Vga& InstallVga(Machine& machine) {
    auto vga = std::make_shared<Vga>(machine);
    Vga* raw = vga.get();
    machine.AttachMemoryDevice(
        {kPlanesFirst, kPlanesLast,
         [raw](uint32_t a) { return raw->CpuRead(static_cast<uint16_t>(a - kPlanesFirst)); },
         [raw](uint32_t a, uint8_t v) {
             raw->CpuWrite(static_cast<uint16_t>(a - kPlanesFirst), v);
         }});
    machine.AttachPortDevice({[raw](uint16_t port, uint8_t& v) { return raw->PortIn(port, v); },
                              [raw](uint16_t port, uint8_t v) { return raw->PortOut(port, v); }});
    machine.SetGraphics(raw);
    machine.SetVga(std::move(vga));
    return *raw;
}

}  // namespace platform
