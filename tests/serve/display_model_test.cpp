// The server's model of a session's display and the messages that bring a
// page up to date with it: only what changed, and only the latest state.
#include "serve/display_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/web/web_wire.h"

namespace {

using host::wire::Kind;
using serve::DisplayModel;
using serve::PageView;
using serve::Section;

constexpr int kColumns = 80, kRows = 25;

std::string Hello() {
    return std::string(256 * 16 + 48, '\x11');
}

// A text record with every cell blank on blue but the ones given.
struct Cell {
    int Index;
    char Ch;
};
std::string TextRecord(const std::vector<Cell>& cells, int cursorColumn = 0) {
    std::string payload = {static_cast<char>(kColumns),
                           static_cast<char>(kRows),
                           0,
                           static_cast<char>(cursorColumn),
                           1,
                           13,
                           14};
    std::string grid;
    for (int i = 0; i < kColumns * kRows; ++i) grid += std::string{' ', '\x17'};
    for (const Cell& c : cells) grid[2 * c.Index] = c.Ch;
    return payload + grid + "screen text\n";
}

std::string GraphicsRecord(uint8_t colour) {
    std::string payload;
    host::wire::PutU16(payload, 640);
    host::wire::PutU16(payload, 480);
    payload += std::string(48, '\0');
    const std::vector<uint8_t> pixels(640 * 480, colour);
    std::string packed;
    host::wire::PackPixels(pixels.data(), pixels.size(), packed);
    host::wire::PutU32(payload, static_cast<uint32_t>(packed.size()));
    return payload + packed + "Chart title";
}

std::vector<serve::ParsedSection> Sections(const std::string& message) {
    std::vector<serve::ParsedSection> sections;
    EXPECT_TRUE(serve::ParseUpdate(message, sections));
    return sections;
}

std::vector<Section> Kinds(const std::string& message) {
    std::vector<Section> kinds;
    for (const auto& s : Sections(message)) kinds.push_back(s.Kind);
    return kinds;
}

// The runs of a Cells payload as (first, count).
std::vector<std::pair<int, int>> Runs(const std::string& payload) {
    std::vector<std::pair<int, int>> runs;
    const auto* p = reinterpret_cast<const uint8_t*>(payload.data());
    size_t at = 2;
    while (at + 4 <= payload.size()) {
        const int first = static_cast<int>(host::wire::GetU16(p + at));
        const int count = static_cast<int>(host::wire::GetU16(p + at + 2));
        runs.emplace_back(first, count);
        at += 4 + 2 * static_cast<size_t>(count);
    }
    EXPECT_EQ(at, payload.size());
    return runs;
}

std::string CellsOf(const std::string& message) {
    for (const auto& s : Sections(message))
        if (s.Kind == Section::Cells) return s.Payload;
    return {};
}

TEST(DisplayModel, FirstUpdateCarriesEverythingThenOnlyWhatChanged) {
    DisplayModel model;
    ASSERT_TRUE(model.Apply(static_cast<uint8_t>(Kind::Hello), Hello()));
    ASSERT_TRUE(model.Apply(static_cast<uint8_t>(Kind::Text), TextRecord({})));
    PageView view;
    const std::string first = serve::BuildUpdate(model, view);
    EXPECT_EQ(Kinds(first), (std::vector<Section>{Section::Hello, Section::Cells, Section::Cursor,
                                                  Section::Text}));
    EXPECT_EQ(Runs(CellsOf(first)), (std::vector<std::pair<int, int>>{{0, kColumns * kRows}}));
    EXPECT_EQ(serve::BuildUpdate(model, view), "") << "nothing changed, nothing sent";

    struct Case {
        const char* Name;
        std::vector<Cell> Cells;
        std::vector<std::pair<int, int>> Runs;
    };
    const Case cases[] = {
        {"one cell", {{100, 'A'}}, {{100, 1}}},
        {"cells a gap apart go in one run", {{10, 'A'}, {13, 'B'}}, {{10, 4}}},
        {"cells far apart go in two runs", {{10, 'A'}, {1000, 'B'}}, {{10, 1}, {1000, 1}}},
        {"the last cell", {{kColumns * kRows - 1, 'Z'}}, {{kColumns * kRows - 1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        DisplayModel m = model;
        PageView v = view;
        ASSERT_TRUE(m.Apply(static_cast<uint8_t>(Kind::Text), TextRecord(c.Cells)));
        const std::string update = serve::BuildUpdate(m, v);
        EXPECT_EQ(Kinds(update), std::vector<Section>{Section::Cells});
        EXPECT_EQ(Runs(CellsOf(update)), c.Runs);
    }
}

TEST(DisplayModel, APageThatFellBehindGetsOnlyTheLatestState) {
    DisplayModel model;
    PageView view;
    ASSERT_TRUE(model.Apply(static_cast<uint8_t>(Kind::Text), TextRecord({})));
    serve::BuildUpdate(model, view);
    // A hundred states while the page did not read: one message, the last.
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(
            model.Apply(static_cast<uint8_t>(Kind::Text), TextRecord({{i, 'x'}}, i % kColumns)));
    const std::string update = serve::BuildUpdate(model, view);
    EXPECT_EQ(Runs(CellsOf(update)), (std::vector<std::pair<int, int>>{{99, 1}}));
    EXPECT_EQ(Kinds(update), (std::vector<Section>{Section::Cells, Section::Cursor}));
    EXPECT_LT(update.size(), 64u);
}

TEST(DisplayModel, ChartsAndTextScreensTakeTurns) {
    DisplayModel model;
    PageView view;
    ASSERT_TRUE(model.Apply(static_cast<uint8_t>(Kind::Text), TextRecord({})));
    serve::BuildUpdate(model, view);
    ASSERT_TRUE(model.Apply(static_cast<uint8_t>(Kind::Graphics), GraphicsRecord(3)));
    std::string update = serve::BuildUpdate(model, view);
    EXPECT_EQ(Kinds(update), (std::vector<Section>{Section::Frame, Section::Text}));
    EXPECT_EQ(Sections(update)[1].Payload, "Chart title");
    // A chart packs small: one byte per 16 pixels of one colour.
    EXPECT_LT(update.size(), 640u * 480 / 16 + 100);
    // The same chart again (redrawn unchanged) is a new frame all the same.
    ASSERT_TRUE(model.Apply(static_cast<uint8_t>(Kind::Graphics), GraphicsRecord(3)));
    EXPECT_EQ(Kinds(serve::BuildUpdate(model, view)), std::vector<Section>{Section::Frame});
    // Back in text: every cell again, and the cursor.
    ASSERT_TRUE(model.Apply(static_cast<uint8_t>(Kind::Text), TextRecord({})));
    update = serve::BuildUpdate(model, view);
    EXPECT_EQ(Kinds(update),
              (std::vector<Section>{Section::Cells, Section::Cursor, Section::Text}));
    EXPECT_EQ(Runs(CellsOf(update)), (std::vector<std::pair<int, int>>{{0, kColumns * kRows}}));
}

TEST(DisplayModel, MalformedRecordsLeaveTheModelAsItWas) {
    std::string badPacking = GraphicsRecord(1);
    badPacking[52] = 0x01;  // the packed length says one byte: too few pixels
    std::string hugeFrame = GraphicsRecord(1);
    hugeFrame[0] = hugeFrame[1] = '\xFF';
    std::string packedTooLong = GraphicsRecord(1);
    packedTooLong[55] = '\x7F';
    const struct {
        const char* Name;
        Kind Type;
        std::string Payload;
    } cases[] = {
        {"hello of the wrong size", Kind::Hello, "short"},
        {"text without its header", Kind::Text, "abc"},
        {"text cut inside the cells", Kind::Text, TextRecord({}).substr(0, 1000)},
        {"text of no columns", Kind::Text, std::string(7, '\0')},
        {"graphics without a header", Kind::Graphics, "xx"},
        {"pixels that do not fill the frame", Kind::Graphics, badPacking},
        {"a frame larger than any adapter's", Kind::Graphics, hugeFrame},
        {"packed length past the record", Kind::Graphics, packedTooLong},
        {"waiting without its count", Kind::Waiting, "ab"},
        {"an unknown kind", static_cast<Kind>('?'), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        DisplayModel model;
        ASSERT_TRUE(model.Apply(static_cast<uint8_t>(Kind::Text), TextRecord({{5, 'k'}})));
        const DisplayModel before = model;
        EXPECT_FALSE(model.Apply(static_cast<uint8_t>(c.Type), c.Payload));
        EXPECT_EQ(model.Cells, before.Cells);
        EXPECT_EQ(model.Graphics, before.Graphics);
        EXPECT_EQ(model.FrameVersion, before.FrameVersion);
        EXPECT_EQ(model.Hello, before.Hello);
    }
}

TEST(DisplayModel, FilesWaitsAndTheEndAreSentOnceEach) {
    DisplayModel model;
    PageView view;
    ASSERT_TRUE(model.Apply(static_cast<uint8_t>(Kind::Text), TextRecord({})));
    serve::BuildUpdate(model, view);
    model.SetFiles({"KORVELAN.out", "lpt1.prn"});
    std::string waits;
    host::wire::PutU32(waits, 7);
    ASSERT_TRUE(model.Apply(static_cast<uint8_t>(Kind::Waiting), waits));
    model.Ended = "The program has ended.";
    const auto sections = Sections(serve::BuildUpdate(model, view));
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].Kind, Section::Files);
    EXPECT_EQ(sections[0].Payload, "KORVELAN.out\nlpt1.prn\n");
    EXPECT_EQ(sections[1].Kind, Section::Waiting);
    EXPECT_EQ(sections[1].Payload, waits);
    EXPECT_EQ(sections[2].Kind, Section::Ended);
    model.SetFiles({"KORVELAN.out", "lpt1.prn"});  // the same list again
    EXPECT_EQ(serve::BuildUpdate(model, view), "");
}

TEST(PixelPacking, RunsRoundTripAndWrongCountsAreRefused) {
    const struct {
        const char* Name;
        std::vector<uint8_t> Pixels;
        size_t PackedSize;
    } cases[] = {
        {"one pixel", {5}, 1},
        {"a run of sixteen", std::vector<uint8_t>(16, 9), 1},
        {"a run of seventeen", std::vector<uint8_t>(17, 9), 2},
        {"alternating", {1, 2, 1, 2}, 4},
        {"high bits ignored", {0x1F, 0x0F}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string packed;
        host::wire::PackPixels(c.Pixels.data(), c.Pixels.size(), packed);
        EXPECT_EQ(packed.size(), c.PackedSize);
        std::vector<uint8_t> back;
        const auto* p = reinterpret_cast<const uint8_t*>(packed.data());
        ASSERT_TRUE(host::wire::UnpackPixels(p, packed.size(), c.Pixels.size(), back));
        for (size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i], c.Pixels[i] & 0x0F);
        EXPECT_FALSE(host::wire::UnpackPixels(p, packed.size(), c.Pixels.size() + 1, back));
        // The server's check without the pixels agrees with the unpacking.
        EXPECT_TRUE(host::wire::RunsFill(p, packed.size(), c.Pixels.size()));
        EXPECT_FALSE(host::wire::RunsFill(p, packed.size(), c.Pixels.size() + 1));
        if (c.Pixels.size() > 1) {
            EXPECT_FALSE(host::wire::UnpackPixels(p, packed.size(), c.Pixels.size() - 1, back));
            EXPECT_FALSE(host::wire::RunsFill(p, packed.size(), c.Pixels.size() - 1));
        }
    }
}

}  // namespace
