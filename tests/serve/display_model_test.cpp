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

// Font and colours are filled with one byte value, so the layout test can compare the whole
// section with a single repeated string of 4096 + 48 bytes.
std::string Hello() {
    host::wire::HelloRecord hello;
    hello.Font.assign(256 * 16, '\x11');
    hello.Colours.assign(48, '\x11');
    return hello.Encode();
}

// A text record with every cell blank on blue but the ones given.
struct Cell {
    int Index;
    char Ch;
};
// The cursor column defaults to 0 and the screen text is fixed, so two records that differ in
// cells alone lead to an update with a Cells section alone.
std::string TextRecord(const std::vector<Cell>& cells, int cursorColumn = 0) {
    host::wire::TextRecord text;
    text.Columns = kColumns;
    text.Rows = kRows;
    text.CursorColumn = static_cast<uint8_t>(cursorColumn);
    text.CursorShown = true;
    text.CursorStart = 13;
    text.CursorEnd = 14;
    for (int i = 0; i < kColumns * kRows; ++i) text.Cells += std::string{' ', '\x17'};
    // A cell is two bytes, the character and then its attribute, so cell 100 has its character at
    // byte 200. The attribute 0x17 stays. Index must lie in 0 to 1999.
    for (const Cell& c : cells) text.Cells[2 * c.Index] = c.Ch;
    text.ScreenText = "screen text\n";
    return text.Encode();
}

// One colour fills the whole frame, one byte per pixel, which makes the packed runs predictable.
// Width and Height are set before SetPixels, which is given a bare pointer and no size.
std::string GraphicsRecord(uint8_t colour) {
    host::wire::GraphicsRecord graphics;
    graphics.Width = 640;
    graphics.Height = 480;
    graphics.Palette.assign(48, '\0');
    const std::vector<uint8_t> pixels(640 * 480, colour);
    graphics.SetPixels(pixels.data());
    graphics.Title = "Chart title";
    return graphics.Encode();
}

// EXPECT_TRUE is used because an ASSERT macro can't stand in a function that returns a value.
// After a failed parse the caller still goes on, so tests that index the result check its size
// first where it could be short.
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
    // The first two bytes are the columns and rows. Each run then has a 2-byte first cell, a
    // 2-byte count and two bytes per cell: one changed cell makes 2 + 4 + 2 = 8 bytes.
    size_t at = 2;
    while (at + 4 <= payload.size()) {
        const int first = static_cast<int>(host::wire::GetU16(p + at));
        const int count = static_cast<int>(host::wire::GetU16(p + at + 2));
        runs.emplace_back(first, count);
        at += 4 + 2 * static_cast<size_t>(count);
    }
    // A run cut short leaves at beyond the end, and stray bytes leave it before the end, so this
    // check catches both.
    EXPECT_EQ(at, payload.size());
    return runs;
}

std::string CellsOf(const std::string& message) {
    for (const auto& s : Sections(message))
        if (s.Kind == Section::Cells) return s.Payload;
    // Without a Cells section the result is empty, and Runs then reports a failure, since it
    // starts at byte 2 of a payload of size 0.
    return {};
}

TEST(DisplayModel, FirstUpdateCarriesEverythingThenOnlyWhatChanged) {
    DisplayModel model;
    ASSERT_TRUE(model.Apply(static_cast<uint8_t>(Kind::Hello), Hello()));
    ASSERT_TRUE(model.Apply(static_cast<uint8_t>(Kind::Text), TextRecord({})));
    PageView view;
    // BuildUpdate compares the model with what the view says the page already has, and brings the
    // view up to date as it goes. A new view therefore gets all that the model holds, and a second
    // call with the same pair gives an empty string.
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
    // Cells 10 and 13 go as one run of 4, although 11 and 12 did not change. That takes 4 + 8 = 12
    // bytes, the same as two runs of one cell at 4 + 2 bytes each.
    const Case cases[] = {
        {"one cell", {{100, 'A'}}, {{100, 1}}},
        {"cells a gap apart go in one run", {{10, 'A'}, {13, 'B'}}, {{10, 4}}},
        {"cells far apart go in two runs", {{10, 'A'}, {1000, 'B'}}, {{10, 1}, {1000, 1}}},
        {"the last cell", {{kColumns * kRows - 1, 'Z'}}, {{kColumns * kRows - 1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Model and view are copied together, so each case starts from the same blank screen that
        // the page has already been sent.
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
    // Each record replaces the whole screen, so after the last one just cell 99 differs from the
    // blank screen in the view; cells 0 to 98 are blank again. The cursor has moved to column 99 %
    // 80 = 19, hence its section.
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
    // The chart's title takes the place of the screen text, so a Text section goes with the frame.
    // When the same chart comes again below, the title is unchanged and the frame goes alone.
    EXPECT_EQ(Kinds(update), (std::vector<Section>{Section::Frame, Section::Text}));
    EXPECT_EQ(Sections(update)[1].Payload, "Chart title");
    // A chart goes small: packed and deflated.
    EXPECT_LT(update.size(), 640u * 480 / 16 / 10);
    // The same chart again (redrawn unchanged) is a new frame all the same.
    ASSERT_TRUE(model.Apply(static_cast<uint8_t>(Kind::Graphics), GraphicsRecord(3)));
    EXPECT_EQ(Kinds(serve::BuildUpdate(model, view)), std::vector<Section>{Section::Frame});
    // Back in text: every cell again, and the cursor.
    ASSERT_TRUE(model.Apply(static_cast<uint8_t>(Kind::Text), TextRecord({})));
    // The record equals the last text screen sent, yet all 2000 cells go out: a chart has been
    // shown since, so the cells sent earlier no longer count as being on the page.
    update = serve::BuildUpdate(model, view);
    EXPECT_EQ(Kinds(update),
              (std::vector<Section>{Section::Cells, Section::Cursor, Section::Text}));
    EXPECT_EQ(Runs(CellsOf(update)), (std::vector<std::pair<int, int>>{{0, kColumns * kRows}}));
}

TEST(DisplayModel, MalformedRecordsLeaveTheModelAsItWas) {
    std::string badPacking = GraphicsRecord(1);
    badPacking[52] = 0x01;  // the runs' length says one byte: a stream cut short
    const struct {
        const char* Name;
        Kind Type;
        std::string Payload;
    } cases[] = {
        {"hello of the wrong size", Kind::Hello, "short"},
        {"text cut inside the cells", Kind::Text, TextRecord({}).substr(0, 1000)},
        {"pixels that do not fill the frame", Kind::Graphics, badPacking},
        {"waiting without its count", Kind::Waiting, "ab"},
        {"a record that is not the display's", Kind::Files, ""},
        {"an unknown kind", static_cast<Kind>('?'), ""},
    };
    // Each record is tried on a model that already holds a screen, with a copy kept for
    // comparison. Apply must therefore find a fault before it changes a field. Kind::Files is
    // refused too, though it is a known kind: the model gets its list through SetFiles.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        DisplayModel model;
        ASSERT_TRUE(model.Apply(static_cast<uint8_t>(Kind::Text), TextRecord({{5, 'k'}})));
        const DisplayModel before = model;
        EXPECT_FALSE(model.Apply(static_cast<uint8_t>(c.Type), c.Payload));
        EXPECT_EQ(model.Cells, before.Cells);
        EXPECT_EQ(model.Cursor, before.Cursor);
        EXPECT_EQ(model.ScreenText, before.ScreenText);
        EXPECT_EQ(model.Graphics, before.Graphics);
        EXPECT_EQ(model.FrameVersion, before.FrameVersion);
        EXPECT_EQ(model.Hello, before.Hello);
        EXPECT_EQ(model.Waits, before.Waits);
    }
}

// The page's sections carry the child's fields at the same places as ever
// (the page reads them so).
TEST(DisplayModel, SectionsKeepTheirLayout) {
    DisplayModel model;
    ASSERT_TRUE(model.Apply(static_cast<uint8_t>(Kind::Hello), Hello()));
    ASSERT_TRUE(model.Apply(static_cast<uint8_t>(Kind::Text), TextRecord({{0, 'A'}}, 9)));
    PageView view;
    auto sections = Sections(serve::BuildUpdate(model, view));
    ASSERT_EQ(sections.size(), 4u);
    EXPECT_EQ(sections[0].Payload, std::string(256 * 16 + 48, '\x11'));
    // Numbers are low byte first: 0x50 and 0x19 are 80 columns and 25 rows, then the run starts at
    // cell 0 and D0 07 is 0x07D0 = 2000 cells. The literal is split because the escape \x07 would
    // otherwise take the A as a hex digit, and the length 8 is given because of the NULs.
    EXPECT_EQ(sections[1].Payload.substr(0, 8), std::string("\x50\x19\0\0\xD0\x07"
                                                            "A\x17",
                                                            8));
    // The last four bytes are the cursor's column 9, its shown flag and its start and end, 13 and
    // 14. Without the length 5 the string would end at the leading NUL.
    EXPECT_EQ(sections[2].Payload, std::string("\0\x09\x01\x0D\x0E", 5));
    EXPECT_EQ(sections[3].Payload, "screen text\n");
    ASSERT_TRUE(model.Apply(static_cast<uint8_t>(Kind::Graphics), GraphicsRecord(2)));
    sections = Sections(serve::BuildUpdate(model, view));
    ASSERT_EQ(sections.size(), 2u);
    const std::string frame = sections[0].Payload;
    // The size, low byte first: 0x0280 = 640 and 0x01E0 = 480.
    EXPECT_EQ(frame.substr(0, 4), std::string("\x80\x02\xE0\x01", 4));
    // The runs deflated, byte for byte as the child sent them.
    const std::string record = GraphicsRecord(2);
    // In the page's section the runs follow 4 bytes of size and 48 of palette, so they start at
    // 52. In the child's record they start four bytes later, at 56. The count leaves out what
    // follows them in the record.
    EXPECT_EQ(frame.substr(52), record.substr(56, frame.size() - 52));
    std::string packed;
    ASSERT_TRUE(host::wire::InflateRuns(std::string_view(frame).substr(52), 640 * 480, &packed));
    // Each packed byte covers 16 pixels here, with colour 2 in its high half, so 307200 pixels
    // make 19200 equal bytes.
    EXPECT_EQ(packed, std::string(640 * 480 / 16, '\x2F'));
    EXPECT_EQ(sections[1].Payload, "Chart title");
}

TEST(DisplayModel, FilesWaitsAndTheEndAreSentOnceEach) {
    DisplayModel model;
    PageView view;
    ASSERT_TRUE(model.Apply(static_cast<uint8_t>(Kind::Text), TextRecord({})));
    // This sends the text screen first, so that the next update holds just the files, the waiting
    // count and the end.
    serve::BuildUpdate(model, view);
    model.SetFiles({"KORVELAN.out", "lpt1.prn"});
    const std::string waits = host::wire::WaitingRecord{7}.Encode();
    ASSERT_TRUE(model.Apply(static_cast<uint8_t>(Kind::Waiting), waits));
    model.Ended = "The program has ended.";
    const auto sections = Sections(serve::BuildUpdate(model, view));
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].Kind, Section::Files);
    EXPECT_EQ(sections[0].Payload, "KORVELAN.out\nlpt1.prn\n");
    EXPECT_EQ(sections[1].Kind, Section::Waiting);
    EXPECT_EQ(sections[1].Payload, waits);
    EXPECT_EQ(sections[2].Kind, Section::Ended);
    // Setting an equal list doesn't count as a change. The empty update also shows that the
    // waiting count and the end are not repeated.
    model.SetFiles({"KORVELAN.out", "lpt1.prn"});  // the same list again
    EXPECT_EQ(serve::BuildUpdate(model, view), "");
}

}  // namespace
