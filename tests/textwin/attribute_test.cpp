// The attribute byte each screen operation writes for a (fg, bg) pair: the
// four operations agree on ordinary colours and part ways for blinking
// foregrounds and backgrounds above 7.
#include <ostream>

#include "textwin_fixture.h"

namespace textwin_test {
namespace {

using namespace textwin;

struct AttributeCase {
    const char* Name;
    int16_t Fg, Bg;
    uint8_t Cells, Single, Fill, Scroll;
};
// A failing case is named, not shown as its bytes.
void PrintTo(const AttributeCase& c, std::ostream* os) {
    *os << c.Name;
}

const AttributeCase kCases[] = {
    {"plain", 14, 1, 0x1E, 0x1E, 0x1E, 0x1E},
    {"blinking white", 31, 1, 0x9F, 0x97, 0x9F, 0x9F},
    {"blinking dark grey", 24, 0, 0x88, 0x80, 0x88, 0x88},
    // Background 9 keeps only bits 4 to 6, except in ScrollRect's 8-bit sum.
    {"background above 7", 2, 9, 0x12, 0x12, 0x12, 0x92},
    {"both", 20, 12, 0xC4, 0xC4, 0xC4, 0xC4},
};

class AttributeTest : public TextwinTest, public ::testing::WithParamInterface<AttributeCase> {
  protected:
    uint8_t AttributeAt(int row, int column) { return Pc().Display().CellAttr(row, column); }
};

TEST_P(AttributeTest, EachOperationWritesItsRule) {
    const AttributeCase& c = GetParam();
    SetCursor(0, 0);
    WriteCells(3, 'a', c.Fg, c.Bg);
    EXPECT_EQ(AttributeAt(0, 2), c.Cells) << "WriteCells";
    SetCursor(2, 0);
    WriteCell('b', c.Fg, c.Bg);
    EXPECT_EQ(AttributeAt(2, 0), c.Single) << "WriteCell";
    SetCursor(3, 0);
    PutCell('c', c.Fg, c.Bg);
    EXPECT_EQ(AttributeAt(3, 0), c.Single) << "PutCell";
    ASSERT_EQ(FillAttributes(4, 0, 4, 5, c.Fg, c.Bg), 0);
    EXPECT_EQ(AttributeAt(4, 5), c.Fill) << "FillAttributes";
    ASSERT_EQ(ScrollRect(0, c.Fg, c.Bg, 5, 0, 6, 5, 0), 0);
    EXPECT_EQ(AttributeAt(6, 5), c.Scroll) << "ScrollRect";
}

INSTANTIATE_TEST_SUITE_P(Rules, AttributeTest, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = info.param.Name;
    for (char& ch : name)
        if (ch == ' ') ch = '_';
    return name;
});

}  // namespace
}  // namespace textwin_test
