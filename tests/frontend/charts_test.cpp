#include "frontend/charts.h"

#include <optional>
#include <string>
#include <vector>

#include "engine/replication.h"
#include "engine/scenario.h"
#include "frontend_fixture.h"
#include "graphics/driver_table.h"
#include "graphics/video_mode.h"
#include "graphics/world.h"
#include "platform/printer_port.h"

namespace {

using frontend_test::FrontendTest;

// Keeps the picture each time a chart waits for its key.
class ChartHost : public frontend_test::ScriptHost {
  public:
    void WaitForKey() override {
        const platform::DisplayView display = platform::Pc().Display();
        platform::GraphicsFrame frame;
        if (!display.IsTextMode() && display.ReadFrame(frame)) frames.push_back(frame);
        ScriptHost::WaitForKey();
    }
    std::vector<platform::GraphicsFrame> frames;
};

class Printout : public platform::PrinterTarget {
  public:
    bool Deliver(uint8_t byte) override {
        bytes += static_cast<char>(byte);
        return true;
    }
    std::string bytes;
};

class ChartsTest : public FrontendTest {
  protected:
    void SetUp() override {
        FrontendTest::SetUp();
        pc_->SetHost(&charts);
        pc_->SetPrinterTarget(&printer);
    }
    void TearDown() override {
        pc_->SetPrinterTarget(nullptr);
        FrontendTest::TearDown();
    }
    // A run of `lots` lots with every rate 0.
    void FlatRun(int16_t lots) {
        engine::Scenario().Replications = lots;
        for (engine::ReplicationRecord& r : engine::Records()) r = engine::ReplicationRecord{};
        engine::Totals() = engine::RunTotals{};
    }
    std::vector<uint8_t> TextMemory() {
        std::vector<uint8_t> cells(4000);
        for (uint16_t i = 0; i < cells.size(); ++i)
            cells[i] = pc_->ReadByte(platform::kColourTextSegment, i);
        return cells;
    }

    ChartHost charts;
    Printout printer;
};

TEST_F(ChartsTest, NoNonconformingItemGivesAFullFrameAndNoCorrelation) {
    FlatRun(50);
    const std::vector<uint8_t> before = TextMemory();
    charts.Type("abc");
    const engine::RunStatistics statistics = frontend::ShowCharts();
    EXPECT_FALSE(statistics.CorrelationDefined);
    EXPECT_EQ(statistics.MeanSample, 0.0);
    EXPECT_FALSE(engine::Statistics().CorrelationDefined);
    ASSERT_EQ(charts.frames.size(), 3u);
    const platform::GraphicsFrame& chart3 = charts.frames[2];
    ASSERT_EQ(chart3.Width, 640);
    const auto at = [&](int x, int y) { return chart3.Pixels[size_t(y) * 640 + x]; };
    // One per mille of world: the frame runs round the whole viewport.
    EXPECT_EQ(at(0, 16), 3);
    EXPECT_EQ(at(450, 16), 3);
    EXPECT_EQ(at(450, 479), 3);
    // Every lot sits at (0, 0), the lower left corner: the path's one point.
    EXPECT_EQ(at(0, 479), 7);
    EXPECT_EQ(at(1, 479), 3);
    EXPECT_EQ(at(0, 478), 3);
    EXPECT_EQ(at(225, 16), 3);
    EXPECT_EQ(at(450, 240), 3);
    EXPECT_EQ(at(225, 240), 0);
    // Back in text mode with the screen as it was.
    EXPECT_TRUE(pc_->Display().IsTextMode());
    EXPECT_EQ(TextMemory(), before);
    EXPECT_TRUE(printer.bytes.empty());
}

// The key's printout, and the dump ChartDumpForKey names for it (what a
// presenter tells apart the jobs by) agrees with the printout.
TEST_F(ChartsTest, DumpKeysPrintInTheirPrinterLanguage) {
    // Esc right behind the chart key stops the dump at its first key test:
    // what was sent by then shows the printer language and the set-up.
    const std::string pcl = "\x1b*t100R\x1b*r0A";  // 100 dpi, raster start
    const std::string ibm =
        "\x1b"
        "A\x08\x1b"
        "A\x0c\x1b"
        "2\x0c";  // spacing back, form feed
    const std::string epson =
        "\x1b"
        "A\x08\x0c";
    struct Case {
        const char* label;
        uint16_t key;
        const std::string* expected;  // a prefix for PCL, the whole stream otherwise
    };
    const std::string none;
    const Case cases[] = {
        {"L", 0x266C, &pcl},    {"Shift+L", 0x264C, &pcl},    {"Alt+L", 0x2600, &pcl},
        {"F10", 0x4400, &pcl},  {"G", 0x2267, &ibm},          {"F9", 0x4300, &ibm},
        {"E", 0x1265, &epson},  {"F8", 0x4200, &epson},       {"Enter", 0x1C0D, &none},
        {"F11", 0x8500, &none}, {"Shift+F10", 0x5D00, &none},
    };
    graphics::InstallVgaDriver();
    graphics::SetVideoMode(graphics::kModeVga640x480, 2, 0);
    for (const Case& c : cases) {
        printer.bytes.clear();
        pc_->PushKey(c.key);
        pc_->PushKey(0x011B);
        frontend::ChartKeyWait();
        // The Esc is dropped with any other key typed meanwhile.
        EXPECT_FALSE(pc_->KeyWaiting()) << c.label;
        if (c.expected == &pcl)
            EXPECT_EQ(printer.bytes.substr(0, pcl.size()), pcl) << c.label;
        else
            EXPECT_EQ(printer.bytes, *c.expected) << c.label;
        const std::optional<frontend::ChartDump> dump =
            c.expected == &pcl     ? frontend::ChartDump::HpPcl
            : c.expected == &ibm   ? frontend::ChartDump::IbmGraphics
            : c.expected == &epson ? std::optional(frontend::ChartDump::Epson)
                                   : std::nullopt;
        EXPECT_EQ(frontend::ChartDumpForKey(c.key), dump) << c.label;
    }
}

TEST_F(ChartsTest, KeysTypedAheadNeverEndAChart) {
    FlatRun(50);
    // Keys waiting when the charts start are dropped: each chart waits.
    pc_->PushKey(0x3062);
    pc_->PushKey(0x266C);
    charts.Type("abc");
    frontend::ShowCharts();
    EXPECT_EQ(charts.frames.size(), 3u);
    EXPECT_TRUE(charts.script.empty());
    EXPECT_TRUE(printer.bytes.empty());
    // Keys behind the one that ends a chart (typed during a dump, say) go.
    pc_->PushKey(0x1C0D);
    pc_->PushKey(0x3062);
    pc_->PushKey(0x2267);
    frontend::ChartKeyWait();
    EXPECT_FALSE(pc_->KeyWaiting());
    EXPECT_TRUE(printer.bytes.empty());
}

}  // namespace
