#include "frontend/program.h"

#include <csignal>

#include "frontend_fixture.h"

namespace {

using frontend_test::FrontendTest;

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The whole program in-process: title, the first dialogue with defaults, the
// menu chosen by scan code whatever the modifiers, and the exit reminder.
TEST_F(FrontendTest, MenuByScanCodeWrongKeysAndExitReminder) {
    textwin::ResetForTests();
    host.Type(" \r\r\r\r\r\r\r\r\r\r ");
    host.TypeWords({0x1071,  // q: wrong key
                    0x1177,  // w: wrong again, the same line rewritten
                    0x2300,  // Alt-H: help
                    0x3B00,  // F1 leaves the help
                    0x2004,  // Ctrl-D: the dialogue
                    0x1C0D, 0x1C0D, 0x1C0D, 0x1C0D, 0x1C0D, 0x1C0D, 0x1C0D, 0x1C0D, 0x1C0D, 0x3920,
                    0x2D58});  // Shift-X: exit
    ASSERT_EQ(frontend::ProgramMain(), 0);
    EXPECT_TRUE(host.script.empty());
    EXPECT_EQ(Count(transcript, "   Press D H S or X --> "), 2);
    EXPECT_EQ(Count(transcript, "Main Menu"), 3);  // redrawn after help and after D only
    EXPECT_EQ(Count(transcript, "Welcome to the KorVelan Simulation..."), 1);
    EXPECT_EQ(Count(transcript, "Specify filename"), 1);
    EXPECT_NE(host.console.find("\r\n\r\nREMINDER(S) :\r\n"), std::string::npos);
    EXPECT_NE(host.console.find("KORVELAN created an output file named: KORVELAN.out"),
              std::string::npos);
    // The reminder scrolled up in the green on black of the blanked last line.
    const std::string screen = pc_->Display().ScreenText();
    EXPECT_NE(screen.find("REMINDER(S) :"), std::string::npos) << screen;
    EXPECT_EQ(pc_->Display().CellAttr(24, 0), 0x02);
    EXPECT_FALSE(pc_->Display().CursorVisible());
    // The report was closed by the exit sequence and holds two headers: the
    // first dialogue's and the one the second dialogue (Ctrl-D) appended.
    EXPECT_FALSE(frontend::ReportOpen());
    EXPECT_EQ(Count(ReadFile("KORVELAN.out"), "Sampling Strategy Simulator..."), 2);
    // Ctrl-C's signal stays harmless.
    std::raise(SIGINT);
}

// With neither report name creatable the reminder is only its heading, the
// status stays 0, and what is left for standard error says that no file was
// written and why.  Before the reminder there is nothing to say.
TEST_F(FrontendTest, NoReportFileAtAllLeavesANoteForAfterTheReminder) {
    textwin::ResetForTests();
    const auto gone = dir_ / "gone";
    std::filesystem::create_directories(gone);
    std::filesystem::current_path(gone);
    std::filesystem::remove(gone);
    host.Type(" \r\r\r\r\r\r\r\r\r\r ");
    host.TypeWords({0x2D78});  // x
    ASSERT_EQ(frontend::ProgramMain(), 0);
    std::filesystem::current_path(dir_);
    EXPECT_EQ(host.console.substr(host.console.find("REMINDER")), "REMINDER(S) :\r\n");
    EXPECT_EQ(frontend::ReportFailureNote(false),
              "no report file was written (korvelan.out: No such file or directory)\n");
    frontend::ResetReport();
    EXPECT_EQ(frontend::ReportFailureNote(false), "");
}

}  // namespace
