// A chart on the emulated VGA screen, dumped as the chart screens' L, G and E
// keys dump it, printed on the virtual printer: every non-black pixel must
// come out as a dot and every black one as paper, upright at 100 dots per
// inch for PCL, turned a quarter turn clockwise at 60 by 72 for the
// dot-matrix printers.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/driver_table.h"
#include "graphics/pixels.h"
#include "graphics/state.h"
#include "graphics/video_mode.h"
#include "graphics/world.h"
#include "platform/machine.h"
#include "printdump/dispatch.h"
#include "vprint/printer.h"

namespace {

class Recorder : public platform::PrinterTarget {
  public:
    bool Deliver(uint8_t byte) override {
        bytes.push_back(byte);
        return true;
    }
    std::vector<uint8_t> bytes;
};

class ChartRoundTrip : public ::testing::Test {
  protected:
    ChartRoundTrip() {
        graphics::ResetGraphicsState();
        graphics::InstallVgaDriver();
        graphics::SetVideoMode(graphics::kModeVga640x480, 2, 0);
        // As chart 1 draws: a frame in colour 3, the sample line in 7 and the
        // true line in 2, 120 lots in world units over the area below the
        // title; a few title-like pixels above it.
        graphics::SetViewport(0, 16, 639, 479);
        graphics::SetWorldWindow(-1, 300, 120, 0);
        graphics::UseWorldCoordinates(1);
        graphics::MoveTo(-1, 0);
        graphics::LineTo(-1, 300, 3);
        graphics::LineTo(120, 300, 3);
        graphics::LineTo(120, 0, 3);
        graphics::LineTo(-1, 0, 3);
        uint32_t seed = 99;
        const auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return static_cast<int16_t>((seed >> 16) % 280);
        };
        for (int16_t colour : {int16_t{7}, int16_t{2}}) {
            graphics::MoveTo(0, next());
            for (int16_t j = 1; j < 120; ++j) graphics::LineTo(j, next(), colour);
        }
        graphics::UseWorldCoordinates(0);
        graphics::SetViewport(0, 0, 639, 479);
        for (int16_t x = 33; x < 300; x += 7) graphics::PutPixel(x, 5, 7);
        graphics::PutPixel(639, 0, 15);
        graphics::PutPixel(0, 479, 9);
        pc_->SetPrinterTarget(&printer_);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) lit_[y][x] = graphics::ReadPixel(x, y) != 0;
    }
    ~ChartRoundTrip() override { graphics::ResetGraphicsState(); }

    // The one page the dump printed.
    vprint::Page Print(vprint::Family family) {
        std::vector<vprint::Page> pages = vprint::ReadStream(printer_.bytes, family);
        EXPECT_EQ(pages.size(), 1u);
        return pages.empty() ? vprint::Page() : std::move(pages.front());
    }

    // Compares the page with the screen, paper dot (px, py) showing screen
    // pixel at(px, py); the paper grid may be finer than the dots.
    template <typename ScreenAt>
    void Compare(const vprint::Page& page, int dotsX, int dotsY, int xDpi, int yDpi, ScreenAt at) {
        ASSERT_EQ(page.XDpi() % xDpi, 0);
        ASSERT_EQ(page.YDpi() % yDpi, 0);
        const int sx = page.XDpi() / xDpi, sy = page.YDpi() / yDpi;
        // Line up the first inked dots of both.
        int minX = dotsX, minY = dotsY, maxX = -1, maxY = -1;
        for (int py = 0; py < dotsY; ++py)
            for (int px = 0; px < dotsX; ++px)
                if (at(px, py)) {
                    minX = std::min(minX, px), maxX = std::max(maxX, px);
                    minY = std::min(minY, py), maxY = std::max(maxY, py);
                }
        ASSERT_GE(maxX, 0);
        const vprint::Page::Box box = page.InkedBox();
        EXPECT_EQ(box.X1 - box.X0, (maxX - minX + 1) * sx);
        EXPECT_EQ(box.Y1 - box.Y0, (maxY - minY + 1) * sy);
        originX_ = box.X0 / sx - minX;
        originY_ = box.Y0 / sy - minY;
        int wrong = 0;
        for (int py = 0; py < dotsY; ++py)
            for (int px = 0; px < dotsX; ++px) {
                const bool dot = page.Dot((originX_ + px) * sx, (originY_ + py) * sy) != 0;
                if (dot != at(px, py) && ++wrong <= 5)
                    ADD_FAILURE() << "paper dot " << px << "," << py << (dot ? " inked" : " blank");
            }
        EXPECT_EQ(wrong, 0);
    }

    platform::ScopedMachine pc_;
    Recorder printer_;
    bool lit_[480][640];
    int originX_ = 0, originY_ = 0;
};

TEST_F(ChartRoundTrip, PclPrintsTheScreenUpright) {
    printdump::SelectPclDump();
    ASSERT_EQ(printdump::ScreenDump(3, 3, 80, 20, 1, 1, 0), 0);
    const vprint::Page page = Print(vprint::Family::kPcl);
    Compare(page, 640, 480, 100, 100, [this](int px, int py) { return lit_[py][px]; });
    EXPECT_EQ(page.Copies, 1);
    // The 0.8 inch left margin and 0.2 inch of blank rows inside the
    // logical page, which starts 1/4 inch in with the first line 5/8 inch
    // down.
    EXPECT_EQ(originX_, 25 + 80);
    EXPECT_EQ(originY_, 62 + 20);
}

TEST_F(ChartRoundTrip, DotMatrixPrintsTheScreenTurnedClockwise) {
    const struct {
        int16_t type;
        vprint::Family family;
    } printers[] = {{printdump::kIbmGraphics, vprint::Family::kIbm},
                    {printdump::kEpson, vprint::Family::kEpson}};
    for (const auto& p : printers) {
        SCOPED_TRACE(p.type);
        printer_.bytes.clear();
        printdump::SelectDotMatrixDump();
        ASSERT_EQ(printdump::ScreenDump(p.type, 1, 0, 0, 1, 1, 0), 0);
        const vprint::Page page = Print(p.family);
        // Along the line the screen rows from the bottom up; down the paper
        // the screen columns from the left.
        Compare(page, 480, 640, 60, 72, [this](int px, int py) { return lit_[479 - px][py]; });
        // No margin: the head's first column, 1/4 inch in, at the top of
        // form, 1/3 inch down.
        EXPECT_EQ(originX_, 15);
        EXPECT_EQ(originY_, 24);
    }
}

// The session that presses L, G and E appends three dumps to one file: the
// virtual printer on its own reads each in its language, one page each, as
// if it had been told the printer.
TEST_F(ChartRoundTrip, DumpsAppendedToOneFilePrintOnePageEach) {
    struct Dump {
        bool pcl;
        int16_t type;
        vprint::Family family;
    };
    const Dump dumps[] = {{true, 3, vprint::Family::kPcl},
                          {false, printdump::kIbmGraphics, vprint::Family::kIbm},
                          {false, printdump::kEpson, vprint::Family::kEpson}};
    std::vector<uint8_t> all;
    std::vector<vprint::Page> alone;
    for (const Dump& d : dumps) {
        printer_.bytes.clear();
        if (d.pcl) {
            printdump::SelectPclDump();
            ASSERT_EQ(printdump::ScreenDump(3, 3, 80, 20, 1, 1, 0), 0);
        } else {
            printdump::SelectDotMatrixDump();
            ASSERT_EQ(printdump::ScreenDump(d.type, 1, 0, 0, 1, 1, 0), 0);
        }
        alone.push_back(Print(d.family));
        all.insert(all.end(), printer_.bytes.begin(), printer_.bytes.end());
    }
    vprint::ReadSummary summary;
    const auto pages = vprint::ReadStream(all, vprint::Family::kAuto, &summary);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_TRUE(summary.MixedJobs);
    EXPECT_EQ(summary.SkippedBytes, 0u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages[i].XDpi(), alone[i].XDpi());
        EXPECT_EQ(pages[i].YDpi(), alone[i].YDpi());
        const vprint::Page::Box box = pages[i].InkedBox(), expected = alone[i].InkedBox();
        ASSERT_EQ(std::vector<int>({box.X0, box.Y0, box.X1, box.Y1}),
                  std::vector<int>({expected.X0, expected.Y0, expected.X1, expected.Y1}));
        int wrong = 0;
        for (int y = box.Y0; y < box.Y1; ++y)
            for (int x = box.X0; x < box.X1; ++x) wrong += pages[i].Dot(x, y) != alone[i].Dot(x, y);
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
