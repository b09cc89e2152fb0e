// The VGA adapter: four 64 KB bit planes behind A000:0000-FFFF with their
// four latches, and the register files the drawing code programs through
// the sequencer (3C4h/3C5h), graphics controller (3CEh/3CFh), attribute
// controller (3C0h/3C1h), DAC (3C7h-3C9h), CRT controller (3D4h/3D5h), the
// CGA mode and colour-select registers (3D8h/3D9h) and the input status
// port (3DAh).  The CPU side (reads load the latches; writes go through
// rotate, set/reset, the logical function and the bit mask) is exact for
// read modes 0 and 1 and write modes 0 to 3; what the monitor shows is
// drawn from the planes and registers by `ReadFrame`, which changes nothing.
//
// The drawing code sets pixels one at a time, each with ten register writes
// and three memory accesses, so the CPU side is built for that: the planes
// lie side by side (one 32-bit word holds an address's byte of all four,
// and the latches are one such word), the registers that shape an access
// are decoded into word masks when they are written (`VgaAccess`), not at
// every access, and the machine hands the adapter its ports and display
// memory without going through its generic port and bus tables.
//
// Text modes keep their characters in plain memory at B800h/B000h (the
// text BIOS reads and writes them there); the planes hold graphics only.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "platform/display_view.h"
#include "platform/trace.h"

namespace platform {

class Machine;

// The planes' window in the address space.
constexpr uint32_t kPlanesFirst = 0xA0000;
constexpr uint32_t kPlanesLast = 0xAFFFF;

// How the current mode lays out the picture in display memory.
enum class VgaLayout : uint8_t {
    Text,       // no graphics picture
    Planar,     // four planes, bit 7 leftmost, plane k = colour bit k
    Cga4,       // B800h, 2 bits per pixel, odd rows 2000h on
    Cga2,       // B800h, 1 bit per pixel, odd rows 2000h on
    Linear256,  // chain-4: byte n in plane n mod 4 at n div 4
};

struct VgaGeometry {
    VgaLayout Layout = VgaLayout::Text;
    int Width = 0;
    int Height = 0;
    int BytesPerRow = 0;
};

// The interleaved memory of the CGA-compatible modes at B800h: even pixel
// rows from its start, odd rows 2000h on; `bits` (2 or 1) per pixel, the
// leftmost pixel of a byte in its high bits.
constexpr uint32_t kCgaMemory = 0xB8000;
struct CgaPixel {
    uint32_t Address;  // linear address of the byte
    int Shift;         // of the pixel's bits within it
    uint8_t Mask;      // the pixel's bits before shifting
};
constexpr int CgaBits(VgaLayout layout) {
    return layout == VgaLayout::Cga4 ? 2 : 1;
}
constexpr CgaPixel CgaPixelAt(int x, int y, int bytesPerRow, int bits) {
    const int perByte = 8 / bits;
    return {
        kCgaMemory + static_cast<uint32_t>((y & 1) * 0x2000 + (y >> 1) * bytesPerRow + x / perByte),
        8 - bits * (x % perByte + 1), static_cast<uint8_t>((1 << bits) - 1)};
}

// Register indices, named as the drawing code uses them.
namespace vgareg {
// Sequencer
constexpr uint8_t kMapMask = 0x02;     // planes a CPU write reaches
constexpr uint8_t kMemoryMode = 0x04;  // bit 3 chain-4
// Graphics controller
constexpr uint8_t kSetReset = 0x00;        // bits 0-3: per-plane fill value
constexpr uint8_t kEnableSetReset = 0x01;  // bits 0-3: planes filled from set/reset
constexpr uint8_t kColourCompare = 0x02;   // read mode 1 reference colour
constexpr uint8_t kRotateFunction = 0x03;  // bits 0-2 rotate, bits 3-4 function
constexpr uint8_t kReadMapSelect = 0x04;   // bits 0-1: plane read mode 0 returns
constexpr uint8_t kGraphicsMode = 0x05;    // bits 0-1 write mode, bit 3 read mode
constexpr uint8_t kMiscellaneous = 0x06;
constexpr uint8_t kColourDontCare = 0x07;  // read mode 1: planes compared
constexpr uint8_t kBitMask = 0x08;         // bits a write may change
// Attribute controller
constexpr uint8_t kModeControl = 0x10;  // bit 0 graphics, bit 7 P5-P4 from colour select
constexpr uint8_t kOverscan = 0x11;
constexpr uint8_t kPlaneEnable = 0x12;   // bits 0-3: planes that reach the palette
constexpr uint8_t kColourSelect = 0x14;  // bits 0-1 P5-P4, bits 2-3 P7-P6
// CRT controller
constexpr uint8_t kStartHigh = 0x0C;
constexpr uint8_t kStartLow = 0x0D;
}  // namespace vgareg

// A register's value, 0-255, for the sequencer and graphics controller,
// which the drawing code writes ten times per pixel.  Held in 16 bits: a
// byte store may alias any object, so after one the compiler must reload
// everything (the machine's route to the adapter among it), and an index
// write would keep it from carrying the index into the data write that
// follows it.
using VgaRegister = uint16_t;
using VgaIndex = VgaRegister;

// The register files, as data.  Every index the ports accept has a slot.
struct VgaRegisters {
    uint8_t MiscOutput = 0x63;
    VgaIndex SequencerIndex = 0;
    std::array<VgaRegister, 5> Sequencer{};
    VgaIndex GraphicsIndex = 0;
    std::array<VgaRegister, 9> Graphics{};
    uint8_t AttributeIndex = 0;         // bit 5 set: the display shows (palette not being loaded)
    bool AttributeExpectsData = false;  // the 3C0h address/data flip-flop
    std::array<uint8_t, 21> Attribute{};
    uint8_t CrtIndex = 0;
    std::array<uint8_t, 25> Crt{};
    uint8_t CgaModeControl = 0;  // 3D8h
    uint8_t ColourSelect = 0;    // 3D9h
    uint8_t FeatureControl = 0;
    uint8_t DacMask = 0xFF;
    uint8_t DacWriteIndex = 0, DacReadIndex = 0;
    uint8_t DacWriteComponent = 0, DacReadComponent = 0;  // 0 red, 1 green, 2 blue
    std::array<uint8_t, 3> DacPending{};
    bool DacLastReadMode = false;
    std::array<std::array<uint8_t, 3>, 256> Dac{};  // 6-bit red, green, blue
};

// One address's byte of each plane, plane 0 first: the unit the latches
// load and a write stores.
using PlaneBytes = std::array<uint8_t, 4>;

// A 32-bit word of four plane bytes in `PlaneBytes` order.  Everything the
// CPU side does to it works byte by byte (AND, OR, XOR, masks), so the
// host's byte order never matters as long as the word is built from bytes.
constexpr uint32_t PlaneWord(const PlaneBytes& bytes) {
    return std::bit_cast<uint32_t>(bytes);
}
// FFh in the byte of every plane whose bit is set in the low four bits.
constexpr uint32_t PlaneMask(uint8_t planeBits) {
    auto fill = [planeBits](int p) { return static_cast<uint8_t>(((planeBits >> p) & 1) * 0xFF); };
    return PlaneWord({fill(0), fill(1), fill(2), fill(3)});
}
// The same byte in all four planes.
constexpr uint32_t EveryPlane(uint8_t value) {
    return value * 0x01010101u;
}
inline constexpr std::array<uint32_t, 16> kPlaneMasks = [] {
    std::array<uint32_t, 16> masks{};
    for (uint8_t bits = 0; bits < 16; ++bits) masks[bits] = PlaneMask(bits);
    return masks;
}();

// The registers that shape a CPU access, decoded from the sequencer and
// graphics controller files whenever one of them is written with a new
// value, as the word masks the access applies.
struct VgaAccess {
    uint32_t MapMask = PlaneMask(0x0F);         // sequencer 2: planes a write stores
    uint32_t BitMask = EveryPlane(0xFF);        // graphics 8: bits a write may change
    uint32_t SetReset = 0;                      // graphics 0, each bit spread over its plane
    uint32_t EnableSetReset = 0;                // graphics 1, the same
    uint32_t ColourCompare = 0;                 // graphics 2, the same
    uint32_t ColourDontCare = PlaneMask(0x0F);  // graphics 7, the same
    uint8_t Rotate = 0;                         // graphics 3 bits 0-2
    uint8_t Function = 0;      // graphics 3 bits 3-4: 0 replace, 1 AND, 2 OR, 3 XOR
    uint8_t WriteMode = 0;     // graphics 5 bits 0-1
    bool ReadCompare = false;  // graphics 5 bit 3: read mode 1
    uint8_t ReadPlane = 0;     // graphics 4 bits 0-1
    bool Chain4 = false;       // sequencer 4 bit 3
    // Neither chain-4 nor read mode 1: a read loads the latches from the
    // addressed byte of the four planes and returns one of them.
    bool PlainRead = true;
    // Write mode 0 with no rotation, set/reset off and the function replace
    // or XOR: the write the drawing code makes for every pixel, where the
    // plane data is the CPU byte itself (`Vga::CpuWrite`).
    bool Plain = true;
    uint32_t XorLatch = 0;  // with Plain: all ones for XOR, so data ^= latch
};

class Vga final : public GraphicsSource {
  public:
    static constexpr uint32_t kPlaneBytes = 0x10000;

    explicit Vga(Machine& machine);

    // CPU access to A000:offset.  Inline: the machine calls them for every
    // access to display memory, and the drawing code makes three per pixel.
    uint8_t CpuRead(uint16_t offset) {
        if (!Access.PlainRead) return ReadGeneral(offset);
        Latch = Words[offset];
        return PlaneByte(Access.ReadPlane, offset);
    }
    // The fast path is the plain write (see `VgaAccess::Plain`), taken only
    // while no trace records, since a traced write must be noted with the
    // registers that shaped it; it computes exactly what `WriteGeneral`
    // does for those registers.
    void CpuWrite(uint16_t offset, uint8_t value) {
        if (Recording.Active()) {
            WriteGeneral(offset, value);
            return;
        }
        CpuWriteUnrecorded(offset, value);
    }
    // `CpuWrite` for a caller that knows no trace is active.
    void CpuWriteUnrecorded(uint16_t offset, uint8_t value) {
        if (!Access.Plain) {
            WriteGeneral(offset, value);
            return;
        }
        const uint32_t data = EveryPlane(value) ^ (Latch & Access.XorLatch);
        Store(offset, (data & Access.BitMask) | (Latch & ~Access.BitMask));
    }
    // True when a write or a read now takes the fast path (for the tests
    // that hold it against the general one).
    bool WritesTakeFastPath() const { return Access.Plain && !Recording.Active(); }
    bool ReadsTakeFastPath() const { return Access.PlainRead; }

    // The port interface; false for ports the adapter does not decode.  The
    // index and data ports of the sequencer and graphics controller, which
    // the drawing code writes ten times per pixel, are handled inline.
    bool PortIn(uint16_t port, uint8_t& value);
    bool PortOut(uint16_t port, uint8_t value) {
        switch (port) {
            case 0x3C4:
                Regs.SequencerIndex = value;
                return true;
            case 0x3C5:
                WriteSequencer(value);
                return true;
            case 0x3CE:
                Regs.GraphicsIndex = value;
                return true;
            case 0x3CF:
                WriteGraphics(value);
                return true;
            default:
                return OtherPortOut(port, value);
        }
    }
    // Ports the machine hands straight to the adapter (`Machine::In`/`Out`):
    // its own block, with the colour input status port 3DAh.  A port in it
    // the adapter does not claim (a monochrome CRT base moves the status
    // port to 3BAh) changes nothing here and goes round the other devices.
    static constexpr bool IsAdapterPort(uint16_t port) { return port >= 0x3C0 && port <= 0x3DF; }

    bool ReadFrame(GraphicsFrame& frame) const override;

    // What the BIOS and tests reach without going through the CPU side.
    const VgaRegisters& Registers() const { return Regs; }
    // The register files changed directly (the BIOS, tests) while the edit
    // lives; the access state is decoded afresh when it ends, so no CPU
    // access may come between.
    class RegisterEdit {
      public:
        explicit RegisterEdit(Vga& vga) : Adapter(vga) {}
        ~RegisterEdit() { Adapter.Decode(); }
        RegisterEdit(const RegisterEdit&) = delete;
        RegisterEdit& operator=(const RegisterEdit&) = delete;
        VgaRegisters& operator*() const { return Adapter.Regs; }
        VgaRegisters* operator->() const { return &Adapter.Regs; }

      private:
        Vga& Adapter;
    };
    RegisterEdit EditRegisters() { return RegisterEdit(*this); }
    PlaneBytes Latches() const { return std::bit_cast<PlaneBytes>(Latch); }
    // Byte `plane` of the word's own bytes is that plane's, whatever the
    // host's byte order (`PlaneWord`).
    uint8_t& PlaneByte(int plane, uint16_t offset) {
        return reinterpret_cast<uint8_t*>(&Words[offset])[plane & 3];
    }
    uint8_t PlaneByte(int plane, uint16_t offset) const {
        return reinterpret_cast<const uint8_t*>(&Words[offset])[plane & 3];
    }
    // Moves plane bytes [from, from + count) to `to` in all four planes at
    // once, and fills [at, at + count) with 00h in all of them; both ranges
    // must lie inside the planes.
    void MovePlanes(uint32_t to, uint32_t from, uint32_t count);
    void ClearPlanes(uint32_t at, uint32_t count);
    void ClearPlanes() { ClearPlanes(0, kPlaneBytes); }
    const VgaGeometry& Geometry() const { return CurrentGeometry; }
    void SetGeometry(const VgaGeometry& geometry);
    // Colour of a 4-bit pixel value: attribute palette, then the DAC.
    Rgb PaletteColour(int index) const;
    // Loads the 64 EGA colours into the DAC (rgbRGB bits of the index).
    void LoadDefaultDac();

  private:
    // A data port write: the register takes the value, and the access state
    // is decoded again when the value is new.  Map Mask and Bit Mask, which
    // change for almost every pixel, are decoded on their own (as `Decode`
    // does them); any other register runs the whole of `Decode`.
    void WriteSequencer(uint8_t value) {
        const VgaIndex index = Regs.SequencerIndex;
        if (index == vgareg::kMapMask) {
            Regs.Sequencer[index] = value;
            Access.MapMask = kPlaneMasks[value & 0x0Fu];
            return;
        }
        if (index >= Regs.Sequencer.size() || Regs.Sequencer[index] == value) return;
        Regs.Sequencer[index] = value;
        Decode();
    }
    void WriteGraphics(uint8_t value) {
        const VgaIndex index = Regs.GraphicsIndex;
        if (index == vgareg::kBitMask) {
            Regs.Graphics[index] = value;
            Access.BitMask = EveryPlane(value);
            return;
        }
        if (index >= Regs.Graphics.size() || Regs.Graphics[index] == value) return;
        Regs.Graphics[index] = value;
        Decode();
    }
    // The whole access state from the sequencer and graphics files.
    void Decode();
    uint8_t ReadGeneral(uint16_t offset);
    void WriteGeneral(uint16_t offset, uint8_t value);
    // Stores `word` into the planes Map Mask enables.
    void Store(uint16_t offset, uint32_t word) {
        Words[offset] = (Words[offset] & ~Access.MapMask) | (word & Access.MapMask);
    }
    bool OtherPortOut(uint16_t port, uint8_t value);
    void WriteAttribute(uint8_t value);
    uint8_t DacRead();
    void DacWrite(uint8_t value);
    void NoteChange();

    Machine& Pc;
    Trace& Recording;
    VgaRegisters Regs;
    VgaAccess Access;
    uint32_t Latch = 0;  // a `PlaneWord`, beside the access state every write reads with it
    VgaGeometry CurrentGeometry;
    uint8_t Retrace = 0;
    // The planes, one `PlaneWord` per offset, inside the adapter and typed
    // as words: the compiler then knows that a store into them leaves the
    // registers, the latches and the machine's route to the adapter as they
    // were, and keeps those in registers across a pixel's accesses.
    std::array<uint32_t, kPlaneBytes> Words{};
};

// Builds the adapter, attaches it to A000:0000-FFFF and its ports, and makes
// it the machine's graphics source.  The machine keeps it alive.
Vga& InstallVga(Machine& machine);

}  // namespace platform
