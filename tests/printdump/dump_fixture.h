// A fresh emulated PC per test with a printer that records every byte, and
// a screen the test paints directly: the dumps read pixels through the
// driver table's external read entry, so each test says exactly what is on
// the screen and when a key arrives.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "graphics/state.h"
#include "graphics/video_mode.h"
#include "platform/machine.h"

namespace printdump_test {

using Bytes = std::vector<uint8_t>;

class RecordingPrinter : public platform::PrinterTarget {
  public:
    bool Deliver(uint8_t byte) override {
        if (Received.size() >= AcceptLimit || byte == RefusedByte) {
            Refused.push_back(byte);
            return false;
        }
        Received.push_back(byte);
        return true;
    }
    Bytes Received;
    Bytes Refused;                  // offered but not taken, in order
    size_t AcceptLimit = SIZE_MAX;  // bytes taken before it fails
    int RefusedByte = -1;           // a byte value it never takes
};

class DumpTest : public ::testing::Test {
  protected:
    static constexpr int kWidth = 720;
    static constexpr int kHeight = 480;

    DumpTest() {
        graphics::ResetGraphicsState();
        Current() = this;
        graphics::GraphicsState& g = graphics::State();
        g.CurrentMode = graphics::kModeVga640x480;
        g.ExternalDriverKind = 1;
        g.Table.ExternalReadPixel = [](int16_t x, int16_t y) { return Current()->Read(x, y); };
        Owned->SetPrinterTarget(&Recorder);
        Screen.assign(kWidth * kHeight, 0);
    }
    ~DumpTest() override {
        graphics::ResetGraphicsState();
        Current() = nullptr;
    }

    void Set(int x, int y, uint8_t colour) { Screen[y * kWidth + x] = colour; }
    void Fill(uint8_t colour) { Screen.assign(kWidth * kHeight, colour); }

    // Types `keyWord` when the dump reads pixel (x, y) for the `nth` time
    // (1 = the first), so the next poll sees it.
    void KeyAt(int x, int y, uint16_t keyWord, int nth = 1) {
        Triggers.push_back({x, y, nth, keyWord});
    }

    int Reads() const { return ReadCount; }
    const Bytes& Sent() const { return Recorder.Received; }
    RecordingPrinter& Printer() { return Recorder; }
    platform::Machine& Pc() { return Owned.Get(); }

  private:
    struct Trigger {
        int X, Y, Nth;
        uint16_t Key;
    };
    static DumpTest*& Current() {
        static DumpTest* current = nullptr;
        return current;
    }
    int16_t Read(int16_t x, int16_t y) {
        ++ReadCount;
        EXPECT_TRUE(x >= 0 && x < kWidth && y >= 0 && y < kHeight) << x << "," << y;
        if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) return 0;
        for (Trigger& t : Triggers)
            if (t.X == x && t.Y == y && --t.Nth == 0) Owned->PushKey(t.Key);
        return Screen[y * kWidth + x];
    }

    platform::ScopedMachine Owned;
    RecordingPrinter Recorder;
    std::vector<uint8_t> Screen;
    std::vector<Trigger> Triggers;
    int ReadCount = 0;
};

// Byte-string helpers for the expected streams.
inline void Append(Bytes& b, std::initializer_list<int> bytes) {
    for (int v : bytes) b.push_back(static_cast<uint8_t>(v));
}
inline void Append(Bytes& b, const std::string& text) {
    b.insert(b.end(), text.begin(), text.end());
}
inline void Append(Bytes& b, const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
}

constexpr uint16_t kEscKey = 0x011B;

}  // namespace printdump_test
