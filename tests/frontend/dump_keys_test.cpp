// Each chart key's whole printout of a screen with two lit pixels, as the
// printer manuals of the program describe the three dumps: which routine a
// key selects and every argument it passes show in the bytes.  (A function
// key shares its letter's row; the chart tests see that it does.)
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/charts.h"
#include "frontend_fixture.h"
#include "graphics/driver_table.h"
#include "graphics/pixels.h"
#include "graphics/state.h"
#include "graphics/video_mode.h"
#include "platform/printer_port.h"

namespace {

using Bytes = std::vector<uint8_t>;

class Printout : public platform::PrinterTarget {
  public:
    bool Deliver(uint8_t byte) override {
        Received.push_back(byte);
        return true;
    }
    Bytes Received;
};

void Append(Bytes& b, const std::string& text) {
    b.insert(b.end(), text.begin(), text.end());
}
void Append(Bytes& b, const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
}

// The two lit pixels: (9, 470) and (639, 0).
struct Lit {
    int X, Y;
};
const Lit kLit[] = {{9, 470}, {639, 0}};

// ESC * t 100 R; 20 blank rows of one byte; each screen row once, after
// ten margin bytes, cut after its last byte with a dot; ESC & l 1 X,
// ESC * r B, ESC E.
Bytes PclPrintout() {
    Bytes b;
    Append(b, "\x1b*t100R");
    for (int i = 0; i < 20; ++i) {
        Append(b, "\x1b*r0A\x1b*b1W");
        b.push_back(0);
        Append(b, "\x1b*rB");
    }
    for (int y = 0; y < 480; ++y) {
        Bytes row(90, 0);
        size_t n = 0;
        for (const Lit& p : kLit) {
            if (p.Y != y) continue;
            row[static_cast<size_t>(10 + p.X / 8)] |= static_cast<uint8_t>(0x80 >> (p.X % 8));
            n = std::max(n, static_cast<size_t>(10 + p.X / 8 + 1));
        }
        Append(b, "\x1b*r0A\x1b*b" + std::to_string(n) + "W");
        b.insert(b.end(), row.begin(), row.begin() + static_cast<long>(n));
        Append(b, "\x1b*rB");
    }
    Append(b,
           "\x1b&l1X\x1b*rB\x1b"
           "E");
    return b;
}

// ESC A 8; 80 lines of ESC K 480 columns (column k is screen row 479 - k,
// bit 7 - j the pixel 8b + j), CR, for the IBM printer ESC 2, LF CR; for
// the IBM printer ESC A 12 ESC 2; the form feed.
Bytes DotMatrixPrintout(bool ibm) {
    Bytes b = {27, 'A', 8};
    for (int band = 0; band < 80; ++band) {
        Bytes columns(480, 0);
        for (const Lit& p : kLit)
            if (p.X / 8 == band)
                columns[static_cast<size_t>(479 - p.Y)] |= static_cast<uint8_t>(0x80 >> (p.X % 8));
        Append(b, Bytes{27, 'K', 480 % 256, 480 / 256});
        Append(b, columns);
        b.push_back(13);
        if (ibm) Append(b, Bytes{27, '2'});
        Append(b, Bytes{10, 13});
    }
    if (ibm) Append(b, Bytes{27, 'A', 12, 27, '2'});
    b.push_back(12);
    return b;
}

class DumpKeysTest : public frontend_test::FrontendTest {
  protected:
    // A fresh graphics library: no clip or viewport left by other tests.
    void SetUp() override {
        FrontendTest::SetUp();
        graphics::ResetGraphicsState();
        pc_->SetPrinterTarget(&Printer);
    }
    void TearDown() override {
        pc_->SetPrinterTarget(nullptr);
        graphics::ResetGraphicsState();
        FrontendTest::TearDown();
    }
    Printout Printer;
};

TEST_F(DumpKeysTest, EachKeyPrintsTheWholeChartInItsLanguage) {
    struct Case {
        const char* Name;
        uint16_t Key;
        Bytes Expected;
    };
    const Case cases[] = {
        {"L: PCL, option 3, 80 dots, 20 rows, reset", 0x266C, PclPrintout()},
        {"G: IBM, option 1, form feed", 0x2267, DotMatrixPrintout(true)},
        {"E: Epson, option 1, form feed", 0x1265, DotMatrixPrintout(false)},
    };
    graphics::InstallVgaDriver();
    graphics::SetVideoMode(graphics::kModeVga640x480, 2, 0);
    for (const Lit& p : kLit)
        graphics::PutPixel(static_cast<int16_t>(p.X), static_cast<int16_t>(p.Y), 15);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Printer.Received.clear();
        pc_->PushKey(c.Key);
        frontend::ChartKeyWait();
        EXPECT_EQ(Printer.Received, c.Expected);
    }
}

}  // namespace
