// The adapter's CPU side three ways over the same random programme of
// register writes, reads and writes: with its fast path free to run, with a
// trace recording (which keeps every access on the general path), and as a
// plain model of the register rules that works one plane byte at a time.
// All three must read the same bytes and leave the same latches, planes and
// registers.  Then the register states that turn the fast paths off (and
// those that must leave them on), each under the drawing code's own pixel
// sequence, and the trace, which turns them off while it records.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>

#include "platform/machine.h"
#include "platform/vga.h"

namespace {

using platform::PlaneBytes;

// The register rules as the adapter documents them (vga.cpp), plane by plane.
struct PlaneByPlane {
    std::array<platform::VgaRegister, 5> Sequencer{};
    std::array<platform::VgaRegister, 9> Graphics{};
    std::array<std::array<uint8_t, 0x10000>, 4> Planes{};
    PlaneBytes Latch{};

    static uint8_t Fill(int bit) { return bit != 0 ? 0xFF : 0x00; }
    bool Chain4() const { return (Sequencer[4] & 0x08) != 0; }

    uint8_t Read(uint16_t offset) {
        if (Chain4()) return Latch[offset & 3u] = Planes[offset & 3u][offset >> 2];
        for (size_t p = 0; p < 4; ++p) Latch[p] = Planes[p][offset];
        if ((Graphics[5] & 0x08) == 0) return Latch[Graphics[4] & 3u];
        uint8_t differ = 0;
        for (size_t p = 0; p < 4; ++p)
            if (((Graphics[7] >> p) & 1) != 0)
                differ |= static_cast<uint8_t>(Latch[p] ^ Fill((Graphics[2] >> p) & 1));
        return static_cast<uint8_t>(~differ);
    }

    void Write(uint16_t offset, uint8_t value) {
        const uint8_t mapMask = Sequencer[2];
        if (Chain4()) {
            if (((mapMask >> (offset & 3u)) & 1) != 0) Planes[offset & 3u][offset >> 2] = value;
            return;
        }
        const int n = Graphics[3] & 7;
        const auto rotated = static_cast<uint8_t>((value >> n) | (value << ((8 - n) & 7)));
        const int mode = Graphics[5] & 3;
        uint8_t bitMask = Graphics[8];
        if (mode == 3) bitMask &= rotated;
        for (size_t p = 0; p < 4; ++p) {
            if (((mapMask >> p) & 1) == 0) continue;
            const uint8_t latch = Latch[p];
            if (mode == 1) {
                Planes[p][offset] = latch;
                continue;
            }
            uint8_t v = mode == 2                       ? Fill((value >> p) & 1)
                        : mode == 3                     ? Fill((Graphics[0] >> p) & 1)
                        : ((Graphics[1] >> p) & 1) != 0 ? Fill((Graphics[0] >> p) & 1)
                                                        : rotated;
            switch ((Graphics[3] >> 3) & 3) {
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
};

void SetMode12(platform::Machine& pc) {
    platform::CpuRegisters r;
    r.Ax = 0x0012;
    pc.Interrupt(0x10, r);
}

TEST(VgaFastPath, MatchesTheGeneralPathAndThePlaneRulesOverRandomProgrammes) {
    platform::ScopedMachine fast;
    platform::ScopedMachine general;
    SetMode12(fast.Get());
    SetMode12(general.Get());
    general->Tracing().Start(platform::TraceBit(platform::TraceKind::Interrupt));
    PlaneByPlane model;
    const platform::VgaRegisters& regs = fast->VgaAdapter()->Registers();
    model.Sequencer = regs.Sequencer;
    model.Graphics = regs.Graphics;

    std::mt19937 random(20270102);
    auto pick = [&random](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    // Register values lean towards those of the drawing code (so the fast
    // path gets its share), with any byte now and then.
    auto value = [&]() -> uint8_t {
        static constexpr uint8_t kUsual[] = {0x00, 0xFF, 0x0F, 0x18, 0x80, 0x01};
        return pick(3) == 0 ? static_cast<uint8_t>(random()) : kUsual[pick(6)];
    };
    // A small window, so reads and writes keep meeting at the same bytes.
    constexpr uint16_t kBase = 0x1230;
    auto offset = [&] { return static_cast<uint16_t>(kBase + pick(48)); };
    auto bothOut = [&](uint16_t port, uint8_t v) {
        fast->Out(port, v);
        general->Out(port, v);
    };

    int fastWrites = 0, writes = 0;
    for (int step = 0; step < 20000; ++step) {
        SCOPED_TRACE(step);
        const uint32_t kind = pick(10);
        if (kind < 4) {
            const bool sequencer = pick(3) == 0;
            uint8_t index = sequencer ? (pick(2) == 0 ? 2 : static_cast<uint8_t>(pick(6)))
                                      : static_cast<uint8_t>(pick(10));
            uint8_t v = value();
            // Chain-4 now and then, and not for long; rotation, set/reset
            // and the other write modes as often gone again as set.
            if (sequencer && index == 4) v = pick(4) == 0 ? 0x0E : 0x06;
            if (!sequencer && (index == 1 || index == 3 || index == 5) && pick(3) != 0)
                v = index == 3 && pick(2) == 0 ? 0x18 : 0x00;
            bothOut(sequencer ? 0x3C4 : 0x3CE, index);
            bothOut(sequencer ? 0x3C5 : 0x3CF, v);
            if (sequencer && index < model.Sequencer.size()) model.Sequencer[index] = v;
            if (!sequencer && index < model.Graphics.size()) model.Graphics[index] = v;
        } else if (kind < 7) {
            const uint16_t at = offset();
            const uint8_t expected = model.Read(at);
            ASSERT_EQ(fast->ReadByte(0xA000, at), expected);
            ASSERT_EQ(general->ReadByte(0xA000, at), expected);
        } else {
            const uint16_t at = offset();
            const uint8_t v = pick(2) == 0 ? value() : static_cast<uint8_t>(random());
            ++writes;
            if (fast->VgaAdapter()->WritesTakeFastPath()) ++fastWrites;
            ASSERT_FALSE(general->VgaAdapter()->WritesTakeFastPath());
            fast->WriteByte(0xA000, at, v);
            general->WriteByte(0xA000, at, v);
            model.Write(at, v);
        }
        ASSERT_EQ(fast->VgaAdapter()->Latches(), model.Latch);
        ASSERT_EQ(general->VgaAdapter()->Latches(), model.Latch);
    }
    for (int p = 0; p < 4; ++p) {
        for (uint32_t i = 0; i < platform::Vga::kPlaneBytes; ++i) {
            const auto at = static_cast<uint16_t>(i);
            const uint8_t expected = model.Planes[static_cast<size_t>(p)][at];
            ASSERT_EQ(fast->VgaAdapter()->PlaneByte(p, at), expected) << p << " " << i;
            ASSERT_EQ(general->VgaAdapter()->PlaneByte(p, at), expected) << p << " " << i;
        }
    }
    const platform::VgaRegisters& other = general->VgaAdapter()->Registers();
    EXPECT_EQ(regs.Sequencer, model.Sequencer);
    EXPECT_EQ(regs.Graphics, model.Graphics);
    EXPECT_EQ(other.Sequencer, model.Sequencer);
    EXPECT_EQ(other.Graphics, model.Graphics);
    // The comparison means something only if both paths ran often.
    EXPECT_GT(fastWrites, writes / 10);
    EXPECT_LT(fastWrites, writes * 9 / 10);
}

// Two machines in mode 12h fed the same accesses: one free to take its fast
// paths, one with a trace active (which keeps it off them).
struct FastAndReference {
    platform::ScopedMachine Fast;
    platform::ScopedMachine Reference;
    FastAndReference() {
        SetMode12(Fast.Get());
        SetMode12(Reference.Get());
        Reference->Tracing().Start(platform::TraceBit(platform::TraceKind::Interrupt));
    }
    void Out(uint16_t port, uint8_t value) {
        Fast->Out(port, value);
        Reference->Out(port, value);
    }
    uint8_t In(uint16_t port) {
        const uint8_t v = Fast->In(port);
        EXPECT_EQ(Reference->In(port), v) << std::hex << port;
        return v;
    }
    void Read(uint16_t at) {
        const uint8_t v = Fast->ReadByte(0xA000, at);
        EXPECT_EQ(Reference->ReadByte(0xA000, at), v) << at;
    }
    void Write(uint16_t at, uint8_t value) {
        Fast->WriteByte(0xA000, at, value);
        Reference->WriteByte(0xA000, at, value);
    }
    // Everything the CPU side keeps: latches, planes, the sequencer's and
    // graphics controller's files and indices.
    void ExpectSame() {
        const platform::Vga& f = *Fast->VgaAdapter();
        const platform::Vga& r = *Reference->VgaAdapter();
        EXPECT_EQ(f.Latches(), r.Latches());
        EXPECT_EQ(f.Registers().Sequencer, r.Registers().Sequencer);
        EXPECT_EQ(f.Registers().Graphics, r.Registers().Graphics);
        EXPECT_EQ(f.Registers().SequencerIndex, r.Registers().SequencerIndex);
        EXPECT_EQ(f.Registers().GraphicsIndex, r.Registers().GraphicsIndex);
        int differ = 0;
        for (int p = 0; p < 4; ++p)
            for (uint32_t i = 0; i < platform::Vga::kPlaneBytes; ++i)
                differ += f.PlaneByte(p, static_cast<uint16_t>(i)) !=
                          r.PlaneByte(p, static_cast<uint16_t>(i));
        EXPECT_EQ(differ, 0);
    }
};

// The drawing code's update of one byte, as the graphics library issues it:
// bit mask, all planes, read, clear, the colour's planes, set; then the
// function and bit mask back to replace and FFh.
void PixelSequence(FastAndReference& both, uint16_t at, uint8_t mask, uint8_t planes) {
    both.Out(0x3CE, 0x08);
    both.Out(0x3CF, mask);
    both.Out(0x3C4, 0x02);
    both.Out(0x3C5, 0xFF);
    both.Read(at);
    both.Write(at, 0x00);
    both.Out(0x3C4, 0x02);
    both.Out(0x3C5, planes);
    both.Write(at, 0xFF);
}

TEST(VgaFastPath, RegisterStatesThatTurnItOffGiveWhatTheGeneralPathGives) {
    struct Case {
        const char* What;
        uint16_t IndexPort;
        uint8_t Index;
        uint8_t Value;
        bool WritesFast;
        bool ReadsFast;
    };
    const Case cases[] = {
        {"replace", 0x3CE, 0x03, 0x00, true, true},
        {"XOR", 0x3CE, 0x03, 0x18, true, true},
        {"AND", 0x3CE, 0x03, 0x08, false, true},
        {"OR", 0x3CE, 0x03, 0x10, false, true},
        {"rotate by 3", 0x3CE, 0x03, 0x03, false, true},
        {"rotate by 1 with XOR", 0x3CE, 0x03, 0x19, false, true},
        {"set/reset on plane 2", 0x3CE, 0x01, 0x04, false, true},
        {"set/reset value, none enabled", 0x3CE, 0x00, 0x0F, true, true},
        {"write mode 1", 0x3CE, 0x05, 0x01, false, true},
        {"write mode 2", 0x3CE, 0x05, 0x02, false, true},
        {"write mode 3", 0x3CE, 0x05, 0x03, false, true},
        {"read mode 1", 0x3CE, 0x05, 0x08, true, false},
        {"256-colour shift bit", 0x3CE, 0x05, 0x40, true, true},
        {"read map select 3", 0x3CE, 0x04, 0x03, true, true},
        {"colour compare and don't care", 0x3CE, 0x07, 0x05, true, true},
        {"chain-4", 0x3C4, 0x04, 0x0E, false, false},
        {"index past the file", 0x3CE, 0x0C, 0x55, true, true},
    };
    std::mt19937 random(20270103);
    auto byte = [&random] { return static_cast<uint8_t>(random()); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        FastAndReference both;
        both.Out(c.IndexPort, c.Index);
        both.Out(static_cast<uint16_t>(c.IndexPort + 1), c.Value);
        const platform::Vga& fast = *both.Fast->VgaAdapter();
        EXPECT_EQ(fast.WritesTakeFastPath(), c.WritesFast);
        EXPECT_EQ(fast.ReadsTakeFastPath(), c.ReadsFast);
        EXPECT_FALSE(both.Reference->VgaAdapter()->WritesTakeFastPath());
        // Pixels of every colour at bytes that meet again, read back through
        // the ports and memory, with the state left in force throughout.
        for (int step = 0; step < 400; ++step) {
            const auto at = static_cast<uint16_t>(0x4000 + random() % 64);
            PixelSequence(both, at, static_cast<uint8_t>(0x80 >> (step & 7)), byte());
            if (step % 5 == 0) both.Write(static_cast<uint16_t>(at + 1), byte());
            if (step % 7 == 0) both.Read(static_cast<uint16_t>(at + 2));
            both.Out(0x3CE, 0x08);
            EXPECT_EQ(both.In(0x3CF), fast.Registers().Graphics[8]);
        }
        both.ExpectSame();
        EXPECT_EQ(fast.WritesTakeFastPath(), c.WritesFast);
    }
}

TEST(VgaFastPath, IsOffWhileATraceRecordsAndEveryAccessIsInTheRecord) {
    FastAndReference both;
    platform::Machine& pc = both.Fast.Get();
    platform::Trace& trace = pc.Tracing();
    ASSERT_TRUE(pc.VgaAdapter()->WritesTakeFastPath());
    trace.Start();
    EXPECT_FALSE(pc.VgaAdapter()->WritesTakeFastPath());
    PixelSequence(both, 0x0123, 0x20, 0x0A);
    EXPECT_EQ(trace.Of(platform::TraceKind::PortOut).size(), 6u);
    const auto planeWrites = trace.Of(platform::TraceKind::PlaneWrite);
    ASSERT_EQ(planeWrites.size(), 2u);
    EXPECT_EQ(planeWrites[0].MapMask, 0xFF);
    EXPECT_EQ(planeWrites[1].MapMask, 0x0A);
    EXPECT_EQ(planeWrites[1].BitMask, 0x20);
    // Inside a BIOS service the record keeps nothing, but the trace is still
    // active: the fast path stays off there too.
    platform::CpuRegisters r;
    r.Ax = 0x0C05;  // write pixel, colour 5
    r.Cx = 10;
    r.Dx = 10;
    pc.Interrupt(0x10, r);
    EXPECT_FALSE(pc.VgaAdapter()->WritesTakeFastPath());
    trace.Stop();
    EXPECT_TRUE(pc.VgaAdapter()->WritesTakeFastPath());
    both.Reference->Interrupt(0x10, r);
    PixelSequence(both, 0x0124, 0x01, 0x05);
    both.ExpectSame();
}

}  // namespace
