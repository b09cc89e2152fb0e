// What every presenter shares: keys handed on, F12 kept for screenshots,
// display changes seen, charts saved, failures kept for the end.
#include "host/presenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture_io.h"
#include "platform/machine.h"

namespace host {
namespace {

// A presenter with nothing of its own, to drive the shared part.
class BarePresenter : public Presenter {
  public:
    using Presenter::AtKeyWait;
    using Presenter::DisplayChanged;
    using Presenter::Presenter;
    using Presenter::TakeConsoleText;
    using Presenter::TakeKey;
    void WaitForKey() override {}
    void Finish() override {}
};

TEST(Presenter, KeysGoIntoTheBufferUntilItIsFull) {
    platform::ScopedMachine pc;
    BarePresenter presenter(pc.Get());
    // The PC's buffer holds 15 keys; the 16th is dropped as on a PC.
    for (int i = 0; i < 15; ++i) ASSERT_EQ(presenter.TakeKey(0x1E61), KeyTaken::Pushed) << i;
    EXPECT_EQ(presenter.TakeKey(0x1E61), KeyTaken::BufferFull);
    EXPECT_TRUE(presenter.FileFailures().empty());
}

TEST(Presenter, SeesADisplayChangeOnce) {
    platform::ScopedMachine pc;
    BarePresenter presenter(pc.Get());
    struct Step {
        const char* label;
        bool write;  // a character written to the screen before looking
        bool changed;
    };
    const Step steps[] = {
        {"first look", false, true},
        {"nothing written", false, false},
        {"a cell written", true, true},
        {"seen already", false, false},
    };
    for (const Step& step : steps) {
        if (step.write) pc->WriteByte(platform::kColourTextSegment, 0, 'X');
        EXPECT_EQ(presenter.DisplayChanged(), step.changed) << step.label;
    }
}

TEST(Presenter, AChartThatCannotBeSavedIsAFailureNamingTheFile) {
    platform::ScopedMachine pc;
    picture_io::FakeAdapter adapter;
    pc->SetGraphics(&adapter);
    pc->WriteByte(platform::kBiosDataSegment, platform::bda::kVideoMode, 0x12);
    BarePresenter presenter(pc.Get());
    presenter.SetChartDirectory("/nonexistent-dir");
    presenter.AtKeyWait();
    ASSERT_EQ(presenter.FileFailures().size(), 1u);
    EXPECT_NE(presenter.FileFailures()[0].find("/nonexistent-dir/chart-1.png"), std::string::npos)
        << presenter.FileFailures()[0];
    EXPECT_TRUE(presenter.OutputFailed());
    EXPECT_FALSE(presenter.ConsoleOutputFailed());
    pc->SetGraphics(nullptr);
}

TEST(Presenter, ConsoleTextComesBackTranslated) {
    platform::ScopedMachine pc;
    BarePresenter presenter(pc.Get());
    for (const char c : std::string("a\r\nb\r")) presenter.ConsoleOutput(static_cast<uint8_t>(c));
    EXPECT_EQ(presenter.TakeConsoleText(), "a\nb\r");
    EXPECT_EQ(presenter.TakeConsoleText(), "");
}

}  // namespace
}  // namespace host
