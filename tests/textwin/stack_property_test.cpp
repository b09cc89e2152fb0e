// Random sequences of opening (with and without shadows), selecting, writing
// into and closing windows.
#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "textwin/shadows.h"
#include "textwin_fixture.h"

namespace textwin_test {
namespace {

enum class Op { Open, Select, Print, Close, Shadows };

// Steps use the fields they need: Select and Close look at Id alone, and Print borrows Top for a
// number to write, so that successive prints differ.
struct Step {
    Op Action;
    int Id;  // window the step acts on (Open: the new window's id)
    int Top, Left, Rows, Columns, Style, Colour;
};

// Holds the visible cells together with the cells each open window keeps for what it covers. Two
// stacks can look alike on the screen and still differ underneath, which would show up only after
// later closes.
struct Snapshot {
    std::vector<uint8_t> Screen;
    std::map<int, std::vector<uint8_t>> Saved;  // per window: saved cells + shadow cells
    bool operator==(const Snapshot&) const = default;
};

class StackPropertyTest : public TextwinTest {
  protected:
    // Runs the steps on the current machine; steps on `skip` are left out.
    void Run(const std::vector<Step>& steps, int skip = -1) {
        for (const Step& s : steps) {
            // Ids are fixed when the sequence is built, so leaving one window out does not
            // renumber the others and both runs can be compared by map key. The default -1 matches
            // no step: windows count from 0 and the Shadows step has -2.
            if (s.Id == skip) continue;
            switch (s.Action) {
                case Op::Shadows:
                    textwin::SetWindowShadow(1, 8, 0, 0);
                    break;
                case Op::Open:
                    Windows[s.Id] = textwin::OpenWindow(
                        static_cast<int16_t>(s.Top), static_cast<int16_t>(s.Left),
                        static_cast<int16_t>(s.Rows), static_cast<int16_t>(s.Columns),
                        static_cast<int16_t>(s.Colour), 1, static_cast<int16_t>(s.Style), 15, 1,
                        " T ", 14, 1, "", 7, 1);
                    // Run has to stay void, because the ASSERT macros return from it without a
                    // value.
                    ASSERT_NE(Windows[s.Id], nullptr);
                    break;
                case Op::Select:
                    ASSERT_EQ(textwin::SelectWindow(Windows[s.Id]), 0);
                    break;
                case Op::Print:
                    ASSERT_EQ(textwin::WindowPrintf(Windows[s.Id], 1, "w%d text to wrap\t%d\n",
                                                    s.Id, s.Top),
                              0);
                    break;
                case Op::Close:
                    ASSERT_EQ(textwin::CloseWindow(Windows[s.Id]), 0);
                    // Take follows every pointer in the map, so a closed window must leave it at
                    // once.
                    Windows.erase(s.Id);
                    break;
            }
        }
    }

    Snapshot Take() {
        Snapshot snap{Screen(), {}};
        for (const auto& [id, w] : Windows) {
            // A cell is two bytes, character and attribute, hence the factor 2.
            std::vector<uint8_t> bytes(w->SavedCells, w->SavedCells + w->Height * w->Width * 2);
            // Without a shown shadow there are no shadow cells to compare, and the window
            // contributes its saved cells alone.
            if (w->Shadow != nullptr && w->Shadow->State == textwin::kShadowShown) {
                const textwin::ShadowRecord& s = *w->Shadow;
                bytes.insert(bytes.end(), s.StripCells, s.StripCells + w->Width * 2);
                // The side is two columns wide and one row shorter than the window, so each row
                // takes 2 * 2 = 4 bytes; a window 10 high gives 9 * 4 = 36.
                bytes.insert(bytes.end(), s.SideCells, s.SideCells + (w->Height - 1) * 4);
            }
            snap.Saved[id] = bytes;
        }
        return snap;
    }

    std::map<int, textwin::TextWindow*> Windows;
};

// Builds a random sequence; `victim` is opened but never printed into while
// on top and never closed, and ends in the middle of the stack.
std::vector<Step> RandomSteps(std::mt19937& rng, int victim) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<Step> steps;
    // Mirrors the order the library should hold, so that later steps can name the top window and
    // the end of the function can tell where the victim lies.
    std::vector<int> stack;  // bottom first
    int next = 0;
    bool shadows = false;
    auto open = [&] {
        const int rows = pick(1, 8), columns = pick(1, 30), style = pick(0, 2);
        const int b = style > 0 ? 2 : 0;
        // The ranges keep the whole frame on the screen. With 8 rows and a border the top is at
        // most 25 - 8 - 2 = 15, and the last row is then 15 + 10 - 1 = 24.
        steps.push_back({Op::Open, next, pick(0, 25 - rows - b), pick(0, 80 - columns - b), rows,
                         columns, style, pick(0, 15)});
        stack.push_back(next++);
    };
    for (int i = 0; i < 40; ++i) {
        const int choice = pick(0, 9);
        // Shadows are switched on at most once and at a random point, so a sequence can mix
        // windows with and without them. Later nines fall through to the close branch.
        if (!shadows && choice == 9) {
            steps.push_back({Op::Shadows, -2, 0, 0, 0, 0, 0, 0});
            shadows = true;
        } else if (stack.empty() || choice < 3 || next <= victim) {
            // While next <= victim this branch is forced, so with a victim of at most 3 it is open
            // within the first five rounds, even if one of them switches shadows on.
            open();
        } else if (choice < 6) {
            const int id = stack[pick(0, static_cast<int>(stack.size()) - 1)];
            steps.push_back({Op::Select, id, 0, 0, 0, 0, 0, 0});
            stack.erase(std::find(stack.begin(), stack.end(), id));
            stack.push_back(id);
        } else if (choice < 8) {
            if (stack.back() != victim)
                steps.push_back({Op::Print, stack.back(), i, 0, 0, 0, 0, 0});
        } else {
            const int id = stack[pick(0, static_cast<int>(stack.size()) - 1)];
            // The victim must still be open at the end, because the test closes it itself; the
            // round is simply used up.
            if (id == victim) continue;
            steps.push_back({Op::Close, id, 0, 0, 0, 0, 0, 0});
            stack.erase(std::find(stack.begin(), stack.end(), id));
        }
    }
    // Make sure the victim has windows above and below it.
    if (stack.front() == victim) {
        // Turns a victim at the bottom into one on top: [v, x] becomes [v, x, y] and then [x, y,
        // v]. The check after this block must come second, since it adds the window above: [x, y,
        // v, z].
        open();
        steps.push_back({Op::Select, victim, 0, 0, 0, 0, 0, 0});
        stack.erase(std::find(stack.begin(), stack.end(), victim));
        stack.push_back(victim);
    }
    if (stack.back() == victim) open();
    return steps;
}

TEST_F(StackPropertyTest, ClosingAllRestoresScreenAndMiddleCloseLeavesNoTrace) {
    for (unsigned seed = 1; seed <= 30; ++seed) {
        // Puts the seed into failure messages, which is enough to rebuild the failing sequence.
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const int victim = std::uniform_int_distribution<int>(0, 3)(rng);
        const std::vector<Step> steps = RandomSteps(rng, victim);

        // The same sequence without the victim, on a fresh machine.
        Snapshot expected;
        {
            // Takes the place of the fixture's machine until the end of the block, so the library
            // has to be reset and initialised again on it.
            platform::ScopedMachine other;
            textwin::ResetForTests();
            textwin::WordWrap = 1;
            textwin::InitWindows();
            FillPattern();
            Run(steps, victim);
            expected = Take();
            textwin::ResetForTests();
            // The pointers belong to the run just finished; the next run starts with an empty map.
            Windows.clear();
        }

        textwin::ResetForTests();
        textwin::WordWrap = 1;
        textwin::InitWindows();
        FillPattern();
        const auto start = Screen();
        Run(steps);
        // Both neighbours must exist, otherwise the close below would not exercise a removal from
        // the middle.
        ASSERT_NE(Windows[victim]->Above, nullptr);
        ASSERT_NE(Windows[victim]->Below, nullptr);
        ASSERT_EQ(textwin::CloseWindow(Windows[victim]), 0);
        Windows.erase(victim);
        // The comparison includes the cells kept by the windows that lay above the victim, so its
        // image must be gone from those too, not just from the screen.
        EXPECT_TRUE(Take() == expected) << "closing the middle window left a trace";

        // Close the rest in random order.
        while (!Windows.empty()) {
            auto it = Windows.begin();
            // Drawn from the same generator as the steps, so the closing order is repeatable for a
            // seed.
            std::advance(it, std::uniform_int_distribution<int>(
                                 0, static_cast<int>(Windows.size()) - 1)(rng));
            ASSERT_EQ(textwin::CloseWindow(it->second), 0);
            Windows.erase(it);
        }
        EXPECT_EQ(textwin::TopWindow, nullptr);
        EXPECT_TRUE(Screen() == start) << "screen not restored";
    }
}

}  // namespace
}  // namespace textwin_test
