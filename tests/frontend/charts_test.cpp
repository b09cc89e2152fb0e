#include "frontend/charts.h"

#include <string>
#include <vector>

#include "engine/replication.h"
#include "engine/scenario.h"
#include "graphics/video_mode.h"
#include "graphics/world.h"
#include "frontend_fixture.h"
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
    ASSERT_EQ(chart3.width, 640);
    const auto at = [&](int x, int y) { return chart3.pixels[size_t(y) * 640 + x]; };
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

TEST_F(ChartsTest, DumpKeysPrintInTheirPrinterLanguage) {
    struct Case {
        const char* label;
        uint16_t key;
        const char* language;  // "pcl", "dot" or "" (nothing printed)
    };
    const Case cases[] = {
        {"L", 0x266C, "pcl"},   {"Shift+L", 0x264C, "pcl"}, {"Alt+L", 0x2600, "pcl"},
        {"F10", 0x4400, "pcl"}, {"G", 0x2267, "dot"},       {"F9", 0x4300, "dot"},
        {"E", 0x1265, "dot"},   {"F8", 0x4200, "dot"},      {"Enter", 0x1C0D, ""},
        {"F11", 0x8500, ""},    {"Shift+F10", 0x5D00, ""},
    };
    graphics::InstallVgaDriver();
    graphics::SetVideoMode(graphics::kModeVga640x480, 2, 0);
    graphics::SetViewport(0, 0, 639, 479);
    graphics::UseWorldCoordinates(0);
    graphics::MoveTo(0, 0);
    graphics::LineTo(639, 479, 7);
    std::string ibm, epson;
    for (const Case& c : cases) {
        printer.bytes.clear();
        charts.TypeWords({c.key});
        frontend::ChartKeyWait();
        const std::string language = c.language;
        if (language.empty()) {
            EXPECT_TRUE(printer.bytes.empty()) << c.label;
        } else if (language == "pcl") {
            EXPECT_NE(printer.bytes.find("\x1b*r"), std::string::npos) << c.label;
        } else {
            EXPECT_FALSE(printer.bytes.empty()) << c.label;
            EXPECT_EQ(printer.bytes.find("\x1b*r"), std::string::npos) << c.label;
        }
        if (std::string(c.label) == "G") ibm = printer.bytes;
        if (std::string(c.label) == "E") epson = printer.bytes;
    }
    EXPECT_NE(ibm, epson);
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
