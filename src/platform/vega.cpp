#include "platform/vega.h"

#include <cstring>

#include "platform/machine.h"
#include "platform/vga.h"

namespace platform {

namespace {

// Positions in the parameter table: columns, rows, character height, page
// size (word), then the register values.
constexpr uint32_t kSequencerAt = 5;  // sequencer 1-4
// Each block starts where the one before ends: 10 + 25 = 35, 35 + 20 = 55, and 55 + 9 makes 64
// bytes in all.
constexpr uint32_t kMiscAt = 9;
constexpr uint32_t kCrtAt = 10;        // CRT 0-24
constexpr uint32_t kAttributeAt = 35;  // attribute 0-19
constexpr uint32_t kGraphicsAt = 55;   // graphics controller 0-8

void SetMode(Machine& m, CpuRegisters& r) {
    Vga* vga = m.VgaAdapter();
    if (r.Ax != 9 || vga == nullptr) {
        r.Carry = true;
        return;
    }
    const uint32_t table = Linear(r.Es, r.Di);
    auto at = [&m, table](uint32_t i) { return m.ReadLinear(table + i); };
    // One register at a time, each read from the table before it is set (a
    // table in the planes is read through the registers set so far).
    auto set = [vga](auto member, uint32_t i, uint8_t value) {
        ((*vga->EditRegisters()).*member)[i] = value;
    };
    for (uint32_t i = 0; i < 4; ++i) set(&VgaRegisters::Sequencer, 1 + i, at(kSequencerAt + i));
    {
        const uint8_t misc = at(kMiscAt);
        vga->EditRegisters()->MiscOutput = misc;
    }
    for (uint32_t i = 0; i < 25; ++i) set(&VgaRegisters::Crt, i, at(kCrtAt + i));
    for (uint32_t i = 0; i < 20; ++i) set(&VgaRegisters::Attribute, i, at(kAttributeAt + i));
    for (uint32_t i = 0; i < 9; ++i) set(&VgaRegisters::Graphics, i, at(kGraphicsAt + i));
    vga->SetGeometry({VgaLayout::Planar, 640, 480, 80});
    r.Carry = false;
}

}  // namespace

void InstallVegaAdapter(Machine& machine) {
    static constexpr char kText[] = "VEGA BIOS Code, ";
    // Copies the 16 characters without the terminating zero.
    for (uint16_t i = 0; i < 16; ++i)
        machine.WriteByte(vega::kSegment, static_cast<uint16_t>(vega::kSignature + i),
                          static_cast<uint8_t>(kText[i]));
    machine.WriteByte(vega::kSegment, vega::kFlags,
                      machine.ReadByte(vega::kSegment, vega::kFlags) | 0x01);
    machine.WriteWord(vega::kSegment, vega::kEntryWord, vega::kEntry);
    machine.InstallFarEntry(vega::kSegment, vega::kEntry,
                            [&machine](CpuRegisters& r) { SetMode(machine, r); });
}

}  // namespace platform
