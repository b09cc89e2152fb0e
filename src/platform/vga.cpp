#include "platform/vga.h"

#include <cstring>
#include <memory>

#include "platform/machine.h"

namespace platform {

namespace {

constexpr uint32_t kPlanesFirst = 0xA0000;
constexpr uint32_t kPlanesLast = 0xAFFFF;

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

uint8_t Fill(bool bit) {
    return bit ? 0xFF : 0x00;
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

Vga::Vga(Machine& machine) : Pc(machine) {
    for (auto& plane : Planes) plane.assign(kPlaneBytes, 0);
    Regs.Sequencer[vgareg::kMapMask] = 0x0F;
    Regs.Graphics[vgareg::kColourDontCare] = 0x0F;
    Regs.Graphics[vgareg::kBitMask] = 0xFF;
    Regs.Attribute[vgareg::kPlaneEnable] = 0x0F;
    Regs.AttributeIndex = 0x20;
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

void Vga::ClearPlanes() {
    for (auto& plane : Planes) std::memset(plane.data(), 0, kPlaneBytes);
    NoteChange();
}

void Vga::SetGeometry(const VgaGeometry& geometry) {
    CurrentGeometry = geometry;
    NoteChange();
}

// ------------------------------------------------------------------ CPU side

// A read loads all four latches from the addressed byte.  Read mode 0
// returns the plane Read Map Select names; read mode 1 returns a 1 for
// every pixel whose colour, in the planes Colour Don't Care keeps, equals
// Colour Compare.
uint8_t Vga::CpuRead(uint16_t offset) {
    const auto& gc = Regs.Graphics;
    if ((Regs.Sequencer[vgareg::kMemoryMode] & 0x08) != 0) {  // chain-4
        LatchBytes[offset & 3u] = Planes[offset & 3u][offset >> 2];
        return LatchBytes[offset & 3u];
    }
    for (size_t p = 0; p < 4; ++p) LatchBytes[p] = Planes[p][offset];
    if ((gc[vgareg::kGraphicsMode] & 0x08) == 0) return LatchBytes[gc[vgareg::kReadMapSelect] & 3u];
    uint8_t differ = 0;
    for (size_t p = 0; p < 4; ++p) {
        if (((gc[vgareg::kColourDontCare] >> p) & 1) == 0) continue;
        differ |= static_cast<uint8_t>(LatchBytes[p] ^ Fill((gc[vgareg::kColourCompare] >> p) & 1));
    }
    return static_cast<uint8_t>(~differ);
}

// Per plane p, by write mode (Graphics Mode bits 0-1):
//   0: the CPU byte rotated right by Data Rotate bits 0-2, or the set/reset
//      bit p as 00h/FFh where Enable Set/Reset bit p is set;
//   1: the latch itself (no function, no bit mask);
//   2: CPU byte bit p as 00h/FFh;
//   3: set/reset bit p as 00h/FFh, under a bit mask ANDed with the rotated
//      CPU byte.
// Then (modes 0, 2, 3) the function of Data Rotate bits 3-4 against the
// latch (replace, AND, OR, XOR), and bits outside the bit mask come from the
// latch.  Only planes enabled in Map Mask are stored; the latches keep what
// the last read loaded.
void Vga::CpuWrite(uint16_t offset, uint8_t value) {
    const auto& gc = Regs.Graphics;
    const uint8_t mapMask = Regs.Sequencer[vgareg::kMapMask];
    Trace& trace = Pc.Tracing();
    if (trace.Wants(TraceKind::PlaneWrite)) {
        trace.Record({.Kind = TraceKind::PlaneWrite,
                      .Address = Linear(kGraphicsSegment, offset),
                      .Value = value,
                      .BitMask = gc[vgareg::kBitMask],
                      .MapMask = mapMask,
                      .Function = gc[vgareg::kRotateFunction]});
    }
    if ((Regs.Sequencer[vgareg::kMemoryMode] & 0x08) != 0) {  // chain-4
        if ((mapMask >> (offset & 3u)) & 1) Planes[offset & 3u][offset >> 2] = value;
        return;
    }
    const int writeMode = gc[vgareg::kGraphicsMode] & 3;
    const uint8_t rotated = RotateRight(value, gc[vgareg::kRotateFunction] & 7);
    const int function = (gc[vgareg::kRotateFunction] >> 3) & 3;
    uint8_t bitMask = gc[vgareg::kBitMask];
    if (writeMode == 3) bitMask &= rotated;
    for (size_t p = 0; p < 4; ++p) {
        if (((mapMask >> p) & 1) == 0) continue;
        const uint8_t latch = LatchBytes[p];
        uint8_t v;
        switch (writeMode) {
            case 1:
                Planes[p][offset] = latch;
                continue;
            case 2:
                v = Fill((value >> p) & 1);
                break;
            case 3:
                v = Fill((gc[vgareg::kSetReset] >> p) & 1);
                break;
            default:
                v = ((gc[vgareg::kEnableSetReset] >> p) & 1)
                        ? Fill((gc[vgareg::kSetReset] >> p) & 1)
                        : rotated;
                break;
        }
        switch (function) {
            case 1:
                v &= latch;
                break;
            case 2:
                v |= latch;
                break;
            case 3:
                v ^= latch;
                break;
            default:
                break;
        }
        Planes[p][offset] = static_cast<uint8_t>((v & bitMask) | (latch & ~bitMask));
    }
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
        value = index < file.size() ? file[index] : 0xFF;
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
            value = Regs.SequencerIndex;
            return true;
        case 0x3C5:
            return indexed(Regs.Sequencer, Regs.SequencerIndex);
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
            value = Regs.GraphicsIndex;
            return true;
        case 0x3CF:
            return indexed(Regs.Graphics, Regs.GraphicsIndex);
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

bool Vga::PortOut(uint16_t port, uint8_t value) {
    // Only registers that change the picture tell the hosts to redraw.
    auto indexed = [this, value](auto& file, uint8_t index, bool shows) {
        if (index < file.size()) file[index] = value;
        if (shows) NoteChange();
        return true;
    };
    switch (port) {
        case 0x3C0:
        case 0x3C1:
            WriteAttribute(value);
            return true;
        case 0x3C2:
            Regs.MiscOutput = value;
            return true;
        case 0x3C4:
            Regs.SequencerIndex = value;
            return true;
        case 0x3C5:
            return indexed(Regs.Sequencer, Regs.SequencerIndex, false);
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
        case 0x3CE:
            Regs.GraphicsIndex = value;
            return true;
        case 0x3CF:
            return indexed(Regs.Graphics, Regs.GraphicsIndex, false);
        case 0x3D4:
            Regs.CrtIndex = value;
            return true;
        case 0x3D5:
            return indexed(Regs.Crt, Regs.CrtIndex, true);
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
                    const size_t a = static_cast<uint16_t>(start + y * g.BytesPerRow + xb);
                    const uint64_t eight =
                        (kSpread.Bits[Planes[0][a]] | kSpread.Bits[Planes[1][a]] << 1 |
                         kSpread.Bits[Planes[2][a]] << 2 | kSpread.Bits[Planes[3][a]] << 3) &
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
                *out++ = Planes[static_cast<size_t>(n & 3)][static_cast<size_t>(n >> 2)] & 0x0F;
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
