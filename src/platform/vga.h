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
// Text modes keep their characters in plain memory at B800h/B000h (the
// text BIOS reads and writes them there); the planes hold graphics only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/display_view.h"

namespace platform {

class Machine;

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

// The register files, as data.  Every index the ports accept has a slot.
struct VgaRegisters {
    uint8_t MiscOutput = 0x63;
    uint8_t SequencerIndex = 0;
    std::array<uint8_t, 5> Sequencer{};
    uint8_t GraphicsIndex = 0;
    std::array<uint8_t, 9> Graphics{};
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

class Vga final : public GraphicsSource {
  public:
    static constexpr uint32_t kPlaneBytes = 0x10000;

    explicit Vga(Machine& machine);

    // CPU access to A000:offset (through the attached memory device).
    uint8_t CpuRead(uint16_t offset);
    void CpuWrite(uint16_t offset, uint8_t value);
    // The port interface; false for ports the adapter does not decode.
    bool PortIn(uint16_t port, uint8_t& value);
    bool PortOut(uint16_t port, uint8_t value);

    bool ReadFrame(GraphicsFrame& frame) const override;

    // What the BIOS and tests reach without going through the CPU side.
    VgaRegisters& Registers() { return Regs; }
    const VgaRegisters& Registers() const { return Regs; }
    const std::array<uint8_t, 4>& Latches() const { return LatchBytes; }
    uint8_t* Plane(int plane) { return Planes[static_cast<size_t>(plane & 3)].data(); }
    const uint8_t* Plane(int plane) const { return Planes[static_cast<size_t>(plane & 3)].data(); }
    void ClearPlanes();
    const VgaGeometry& Geometry() const { return CurrentGeometry; }
    void SetGeometry(const VgaGeometry& geometry);
    // Colour of a 4-bit pixel value: attribute palette, then the DAC.
    Rgb PaletteColour(int index) const;
    // Loads the 64 EGA colours into the DAC (rgbRGB bits of the index).
    void LoadDefaultDac();

  private:
    void WriteAttribute(uint8_t value);
    uint8_t DacRead();
    void DacWrite(uint8_t value);
    void NoteChange();

    Machine& Pc;
    VgaRegisters Regs;
    std::array<std::vector<uint8_t>, 4> Planes;
    std::array<uint8_t, 4> LatchBytes{};
    VgaGeometry CurrentGeometry;
    uint8_t Retrace = 0;
};

// Builds the adapter, attaches it to A000:0000-FFFF and its ports, and makes
// it the machine's graphics source.  The machine keeps it alive.
Vga& InstallVga(Machine& machine);

}  // namespace platform
