// What the dispatcher hands the routine in the driver table's dump slot:
// the arguments are chosen by printer type, whatever routine the slot holds,
// and only the dot-matrix types repeat the call per copy.
#include "printdump/dispatch.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "dump_fixture.h"
#include "graphics/state.h"
#include "printdump/dot_matrix.h"
#include "printdump/pcl.h"

namespace printdump_test {
namespace {

using Args = std::array<int16_t, 5>;

std::vector<Args> Calls;
int16_t Answer = 0;

int16_t RecordCall(int16_t a1, int16_t a2, int16_t a3, int16_t a4, int16_t a5) {
    Calls.push_back({a1, a2, a3, a4, a5});
    return Answer;
}

struct DispatchCase {
    std::string Name;
    std::array<int16_t, 7> Call;  // type, p2, p3, p4, p5, copies, p7
    int16_t Answer;               // what the routine returns each time
    int RefusedByte;              // a byte the printer never takes, or -1
    std::vector<Args> Expected;   // the routine's calls, in order
    int16_t Result;
    Bytes Sent;     // the dispatcher's own bytes (form feeds) the printer took
    Bytes Refused;  // and those it did not take
};
void PrintTo(const DispatchCase& c, std::ostream* os) {
    *os << c.Name;
}

class DispatchTest : public DumpTest, public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(DispatchTest, HandsTheRoutineTheArgumentsOfTheType) {
    const DispatchCase& c = GetParam();
    Calls.clear();
    Answer = c.Answer;
    Printer().RefusedByte = c.RefusedByte;
    graphics::State().Table.ScreenDumpRoutine = RecordCall;
    const auto& a = c.Call;
    EXPECT_EQ(printdump::ScreenDump(a[0], a[1], a[2], a[3], a[4], a[5], a[6]), c.Result);
    EXPECT_EQ(Calls, c.Expected);
    EXPECT_EQ(Sent(), c.Sent);
    EXPECT_EQ(Printer().Refused, c.Refused);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Types, DispatchTest,
    ::testing::Values(
        DispatchCase{"EpsonTakesTypeOptionMarginFeedsPasses",
                     {0, 11, 12, 13, 0, 1, 17}, 0, -1, {{0, 11, 12, 13, 17}}, 0, {}, {}},
        DispatchCase{"IbmTwoCopiesEachWithItsFormFeed",
                     {1, 11, 12, 13, 1, 2, 17}, 0, -1,
                     {{1, 11, 12, 13, 17}, {1, 11, 12, 13, 17}}, 0, {12, 12}, {}},
        DispatchCase{"ARefusedFormFeedDoesNotStopTheCopies",
                     {0, 1, 0, 0, 1, 2, 0}, 0, 12,
                     {{0, 1, 0, 0, 0}, {0, 1, 0, 0, 0}}, 0, {}, {12, 12}},
        DispatchCase{"ARefusedFormFeedAfterEscKeepsTheEscResult",
                     {1, 1, 0, 0, 1, 3, 0}, -5, 12,
                     {{1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}}, -5, {}, {12, 12, 12}},
        DispatchCase{"PclTakesOptionMarginRowsResetCopiesOnce",
                     {3, 11, 12, 13, 1, 5, 17}, 0, -1, {{11, 12, 13, 1, 5}}, 0, {}, {}},
        DispatchCase{"EscEndsOnlyTheCopyBeingPrinted",
                     {0, 1, 0, 0, 1, 2, 0}, -5, -1,
                     {{0, 1, 0, 0, 0}, {0, 1, 0, 0, 0}}, -5, {12, 12}, {}},
        DispatchCase{"AFailureEndsTheCopiesWithoutAFeed",
                     {1, 1, 0, 0, 1, 3, 0}, -2, -1, {{1, 1, 0, 0, 0}}, -2, {}, {}},
        DispatchCase{"AFailedDeliveryEndsTheCopiesWithoutAFeed",
                     {0, 1, 0, 0, 1, 3, 0}, -7, -1, {{0, 1, 0, 0, 0}}, -7, {}, {}},
        DispatchCase{"ACopyCountTheRoutineRefusesEndsTheCopies",
                     {1, 1, 0, 0, 1, 3, 0}, -3, -1, {{1, 1, 0, 0, 0}}, -3, {}, {}},
        DispatchCase{"PclPassesTheRoutineResultOn",
                     {3, 9, 0, 0, 0, 1, 0}, -1, -1, {{9, 0, 0, 0, 1}}, -1, {}, {}},
        DispatchCase{"NoCopiesCallsNothing", {0, 1, 0, 0, 1, 0, 0}, 0, -1, {}, -3, {}, {}},
        DispatchCase{"TooManyCopiesCallsNothing", {3, 3, 80, 20, 1, 100, 0}, 0, -1, {}, -3, {}, {}},
        DispatchCase{"NegativeTypeCallsNothing", {-1, 1, 0, 0, 1, 1, 0}, 0, -1, {}, -6, {}, {}},
        DispatchCase{"TypeAbovePclCallsNothing", {4, 1, 0, 0, 1, 1, 0}, 0, -1, {}, -6, {}, {}}),
    [](const auto& info) { return info.param.Name; });
// clang-format on

// The selections put the dump routines themselves in the slot, so the call
// above is the call each routine gets.
TEST_F(DumpTest, SelectionsFillTheSlotWithTheRoutines) {
    printdump::SelectPclDump();
    EXPECT_EQ(graphics::State().Table.ScreenDumpRoutine, &printdump::PclDump);
    printdump::SelectDotMatrixDump();
    EXPECT_EQ(graphics::State().Table.ScreenDumpRoutine, &printdump::DotMatrixDump);
}

}  // namespace
}  // namespace printdump_test
