// The program in a pseudo-terminal, end to end: how it ends, what it leaves
// of the terminal, and what typing at it does.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/binary_runner.h"
#include "host/pty_session.h"

namespace {

using binary_runner::FreshDirectory;
using binary_runner::ReadFile;
using pty_session::PtySession;
using pty_session::Settings;

constexpr const char* kTitlePrompt = "Press a key to SET Simulation Scenario Parameters...";
constexpr const char* kMenuPrompt = "choice -->";
constexpr const char* kLeaveAlternateScreen = "\x1b[?1049l";

Settings InDirectory(const std::string& directory) {
    Settings settings;
    settings.directory = directory;
    return settings;
}

::testing::AssertionResult ReachFilePrompt(PtySession& session) {
    if (!session.WaitForScreen(kTitlePrompt))
        return ::testing::AssertionFailure() << "no title prompt:\n" << session.Screen();
    session.Send(" ");
    if (!session.WaitForScreen("Specify filename"))
        return ::testing::AssertionFailure() << "no file prompt:\n" << session.Screen();
    return ::testing::AssertionSuccess();
}

// From the first question after the file name: every default, then the key
// after the dialogue.
::testing::AssertionResult FinishDialogue(PtySession& session) {
    for (int i = 0; i < 9; ++i) session.Send("\r");
    if (!session.WaitForScreen("Press a Key to Continue..."))
        return ::testing::AssertionFailure() << "dialogue did not end:\n" << session.Screen();
    session.Send(" ");
    if (!session.WaitForScreen(kMenuPrompt))
        return ::testing::AssertionFailure() << "no menu:\n" << session.Screen();
    return ::testing::AssertionSuccess();
}

// The title's key, the first dialogue with every default, the key after it.
::testing::AssertionResult GoToMenu(PtySession& session) {
    const ::testing::AssertionResult reached = ReachFilePrompt(session);
    if (!reached) return reached;
    session.Send("\r");
    return FinishDialogue(session);
}

size_t Count(const std::string& text, char c) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), c));
}

struct ExitCase {
    const char* label;
    int signal;  // 0: the X key
    int status;  // as the shell sees it
};

// X, the signals that end a process by default, and a crash: each leaves the
// terminal modes as they were, leaves the alternate screen, keeps what was
// written to the report, and ends as the shell expects of it.
TEST(TerminalSession, EveryWayOutRestoresTheTerminalAndEndsAsExpected) {
    const ExitCase cases[] = {
        {"X", 0, 0},
        {"SIGTERM", SIGTERM, 128 + SIGTERM},
        {"SIGHUP", SIGHUP, 128 + SIGHUP},
        {"SIGSEGV (a crash)", SIGSEGV, 128 + SIGSEGV},
        {"SIGQUIT", SIGQUIT, 128 + SIGQUIT},
        {"SIGUSR1", SIGUSR1, 128 + SIGUSR1},
        {"SIGUSR2", SIGUSR2, 128 + SIGUSR2},
        {"SIGALRM", SIGALRM, 128 + SIGALRM},
        {"SIGVTALRM", SIGVTALRM, 128 + SIGVTALRM},
        {"SIGPROF", SIGPROF, 128 + SIGPROF},
        {"SIGXCPU", SIGXCPU, 128 + SIGXCPU},
        {"SIGBUS", SIGBUS, 128 + SIGBUS},
        {"SIGFPE", SIGFPE, 128 + SIGFPE},
        {"SIGILL", SIGILL, 128 + SIGILL},
        {"SIGABRT", SIGABRT, 128 + SIGABRT},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string directory = FreshDirectory();
        PtySession session(InDirectory(directory));
        ASSERT_TRUE(session.Started());
        ASSERT_TRUE(GoToMenu(session));
        if (c.signal == 0)
            session.Send("x");
        else
            ASSERT_TRUE(session.Signal(c.signal));
        EXPECT_EQ(session.WaitForExit(), c.status) << session.Screen();
        EXPECT_FALSE(session.SttyBefore().empty());
        EXPECT_EQ(session.SttyAfter(), session.SttyBefore());
        const std::string& out = session.Output();
        EXPECT_NE(out.rfind(kLeaveAlternateScreen), std::string::npos);
        EXPECT_GT(out.rfind(kLeaveAlternateScreen), out.rfind("\x1b[?1049h"));
        EXPECT_NE(ReadFile(directory + "/KORVELAN.out").find("Sampling acceptance number, c ="),
                  std::string::npos);
        if (c.signal == 0) {
            EXPECT_NE(session.Screen().find("KORVELAN created an output file named: KORVELAN.out"),
                      std::string::npos)
                << session.Screen();
        }
    }
}

// SIGPIPE and SIGXFSZ make the write that meets them fail; they do not end
// the program.
TEST(TerminalSession, PipeAndFileSizeSignalsDoNotEndTheProgram) {
    const std::string directory = FreshDirectory();
    PtySession session(InDirectory(directory));
    ASSERT_TRUE(GoToMenu(session));
    ASSERT_TRUE(session.Signal(SIGPIPE));
    ASSERT_TRUE(session.Signal(SIGXFSZ));
    session.Settle();
    session.Send("x");
    EXPECT_EQ(session.WaitForExit(), 0) << session.Screen();
}

TEST(TerminalSession, ReminderWithoutAReportIsTheHeadingAlone) {
    const std::string directory = FreshDirectory();
    // Neither the default name nor the fallback can be written.
    ASSERT_EQ(mkdir((directory + "/KORVELAN.out").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((directory + "/korvelan.out").c_str(), 0755), 0);
    PtySession session(InDirectory(directory));
    ASSERT_TRUE(ReachFilePrompt(session));
    session.Send("\r");
    ASSERT_TRUE(session.WaitForScreen("Cannot write to Output filename : korvelan.out"))
        << session.Screen();
    ASSERT_TRUE(FinishDialogue(session));
    session.Send("x");
    EXPECT_EQ(session.WaitForExit(), 0);
    const std::string screen = session.Screen();
    EXPECT_NE(screen.find("REMINDER(S) :"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("created an output file"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("TYPE"), std::string::npos) << screen;
    EXPECT_EQ(session.SttyAfter(), session.SttyBefore());
}

TEST(TerminalSession, TooSmallTerminalSaysSoAndWaitsUntilItIsLarger) {
    const std::string directory = FreshDirectory();
    Settings settings = InDirectory(directory);
    settings.rows = 20;
    settings.columns = 60;
    PtySession session(settings);
    ASSERT_TRUE(session.WaitForScreen("KorVelan needs a terminal")) << session.Screen();
    EXPECT_TRUE(session.WaitForScreen("of at least 80 x 25.")) << session.Screen();
    EXPECT_TRUE(session.WaitForScreen("This one is 60 x 20.")) << session.Screen();
    // Keys typed meanwhile are not kept for the program.
    session.Send("q");
    session.Settle();
    session.Resize(25, 80);
    ASSERT_TRUE(session.WaitForScreen(kTitlePrompt)) << session.Screen();
    session.Settle();
    EXPECT_NE(session.Screen().find(kTitlePrompt), std::string::npos) << session.Screen();

    // Shrunk during the session (smaller than the message), then far larger.
    session.Resize(10, 20);
    ASSERT_TRUE(session.WaitForScreen("This one is 20 x 10.")) << session.Screen();
    session.Resize(60, 200);
    ASSERT_TRUE(session.WaitForScreen(kTitlePrompt)) << session.Screen();
    session.Send(" ");
    EXPECT_TRUE(session.WaitForScreen("Specify filename")) << session.Screen();
    ASSERT_TRUE(session.Signal(SIGTERM));
    EXPECT_EQ(session.WaitForExit(), 128 + SIGTERM);
    EXPECT_EQ(session.SttyAfter(), session.SttyBefore());
}

// LINES and COLUMNS in the environment (a shell's exported values, often
// stale) do not override the terminal's own size.
TEST(TerminalSession, SizeIsTheTerminalsOwnNotTheEnvironments) {
    struct Case {
        int rows, columns;
        const char* lines;
        const char* columnsVariable;
        const char* shows;
    };
    const Case cases[] = {
        {20, 60, "25", "80", "This one is 60 x 20."},
        {25, 80, "10", "20", kTitlePrompt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shows);
        Settings settings = InDirectory(FreshDirectory());
        settings.rows = c.rows;
        settings.columns = c.columns;
        settings.environment = {{"LINES", c.lines}, {"COLUMNS", c.columnsVariable}};
        PtySession session(settings);
        EXPECT_TRUE(session.WaitForScreen(c.shows, 5)) << session.Screen();
        ASSERT_TRUE(session.Signal(SIGTERM));
        EXPECT_EQ(session.WaitForExit(), 128 + SIGTERM);
    }
}

// The keyboard buffer holds 15 keys, as a PC's does: keys typed ahead beyond
// them beep and are lost.  The keys arrive while the program is stopped, so
// that all are waiting at once when it looks.
TEST(TerminalSession, KeysTypedAheadBeyondFifteenBeepAndAreLost) {
    const std::string directory = FreshDirectory();
    PtySession session(InDirectory(directory));
    ASSERT_TRUE(session.WaitForScreen(kTitlePrompt));
    const size_t bellsBefore = Count(session.Output(), '\a');
    ASSERT_TRUE(session.Signal(SIGSTOP));
    // 15 keys: the title's, a file name and Enter, the minimum fraction and
    // Enter, and the first key of the maximum; then two keys that are lost.
    session.Send(" abcdefgh\r0.2\r.3\r");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(session.Signal(SIGCONT));
    ASSERT_TRUE(session.WaitForScreen("Minimum Fraction Nonconforming = 0.20."))
        << session.Screen();
    session.Settle();
    EXPECT_EQ(Count(session.Output(), '\a') - bellsBefore, 2u);
    // The maximum so far is the "." alone; the lost "3" and Enter did not
    // end it.
    session.Send("4\r");
    EXPECT_TRUE(session.WaitForScreen("Maximum Fraction Nonconforming = 0.40."))
        << session.Screen();
    EXPECT_TRUE(session.WaitForScreen("The KorVelan Output file is to be: abcdefgh.out"));
    ASSERT_TRUE(session.Signal(SIGTERM));
    EXPECT_EQ(session.WaitForExit(), 128 + SIGTERM);
}

// Ctrl-H is a Ctrl+letter like any other (the H key: help) unless the
// terminal's description says its Backspace key sends 08h.
TEST(TerminalSession, CtrlHIsHelpUnlessTheTerminalsBackspaceSendsIt) {
    struct Case {
        const char* term;
        const char* shows;
    };
    const Case cases[] = {
        {"xterm-256color", "Welcome to the KorVelan Simulation..."},  // kbs=^?
        {"vt100", "Press D H S or X -->"},                            // kbs=^H
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        const std::string directory = FreshDirectory();
        Settings settings = InDirectory(directory);
        settings.term = c.term;
        PtySession session(settings);
        ASSERT_TRUE(GoToMenu(session));
        session.Send("\x08");
        EXPECT_TRUE(session.WaitForScreen(c.shows)) << session.Screen();
        ASSERT_TRUE(session.Signal(SIGTERM));
        EXPECT_EQ(session.WaitForExit(), 128 + SIGTERM);
    }
}

// A US keyboard types no character outside ASCII as one key: such a
// character beeps and is dropped, rather than becoming its code page 437
// byte, which the line input's 7-bit reduction would turn into another key
// (n tilde into "$", e circumflex into Backspace, i grave into Enter, a
// circumflex into Ctrl-C).
TEST(TerminalSession, CharactersOutsideAsciiBeepAndAreDropped) {
    const std::string directory = FreshDirectory();
    PtySession session(InDirectory(directory));
    ASSERT_TRUE(ReachFilePrompt(session));
    const size_t bellsBefore = Count(session.Output(), '\a');
    session.Send(
        "a\xC3\xB1\xC3\xAA\xC3\xAC\xC3\xA2\xE2\x82\xAC"
        "b\r");
    EXPECT_TRUE(session.WaitForScreen("The KorVelan Output file is to be: ab.out"))
        << session.Screen();
    session.Settle();
    EXPECT_EQ(Count(session.Output(), '\a') - bellsBefore, 5u);
    struct stat info {};
    EXPECT_EQ(stat((directory + "/ab.out").c_str(), &info), 0);
    ASSERT_TRUE(session.Signal(SIGTERM));
    EXPECT_EQ(session.WaitForExit(), 128 + SIGTERM);
}

// A terminal's reply that comes late to the start-up query is never typed
// into the program: not when an Esc came right before it, and not when its
// bytes come slowly.  Here at the report's file name, where typed keys
// would name the file.
TEST(TerminalSession, LateTerminalRepliesNeverTypeIntoTheFileName) {
    struct Piece {
        int pauseMs;
        const char* bytes;
    };
    struct Case {
        const char* label;
        std::vector<Piece> pieces;
        const char* shows;    // the echo of the name
        const char* file;     // created
        const char* notFile;  // what the reply would have made
    };
    const Case cases[] = {
        {"Esc, and at once a reply: the Esc ends the name",
         {{0, "\x1b\x1b[?62;4c"}, {0, "\r"}},
         "The KorVelan Output file is to be: KORVELAN.out",
         "KORVELAN.out",
         "[?62;4c.out"},
        {"a reply whose rest comes 400 ms later",
         {{0, "\x1b[?6"}, {400, "2;4c"}, {0, "zz\r"}},
         "The KorVelan Output file is to be: zz.out",
         "zz.out",
         "2;4czz.out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string directory = FreshDirectory();
        // The terminal keeps quiet at the start: the reply comes only here.
        Settings settings = InDirectory(directory);
        settings.answers = false;
        PtySession session(settings);
        ASSERT_TRUE(ReachFilePrompt(session));
        for (const Piece& piece : c.pieces) {
            if (piece.pauseMs > 0) session.Settle(piece.pauseMs);
            session.Send(piece.bytes);
        }
        EXPECT_TRUE(session.WaitForScreen(c.shows)) << session.Screen();
        session.Settle();
        struct stat info {};
        EXPECT_EQ(stat((directory + "/" + c.file).c_str(), &info), 0);
        EXPECT_NE(stat((directory + "/" + c.notFile).c_str(), &info), 0);
        ASSERT_TRUE(session.Signal(SIGTERM));
        EXPECT_EQ(session.WaitForExit(), 128 + SIGTERM);
    }
}

// A terminal that cannot place the cursor (or whose type is unknown) cannot
// show the program's screen: refused with a message and status 2 before
// anything is drawn.
TEST(TerminalSession, TerminalTypesThatCannotShowAScreenAreRefused) {
    struct Case {
        const char* term;
        const char* message;
    };
    const Case cases[] = {
        {"dumb", "cannot place the cursor"},
        {nullptr, "TERM is not set"},
        {"no-such-terminal-type", "cannot use the terminal type 'no-such-terminal-type'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term != nullptr ? c.term : "unset");
        const std::string directory = FreshDirectory();
        Settings settings = InDirectory(directory);
        settings.term = c.term;
        PtySession session(settings);
        EXPECT_EQ(session.WaitForExit(), 2);
        EXPECT_NE(session.Output().find(c.message), std::string::npos) << session.Output();
        EXPECT_EQ(session.SttyAfter(), session.SttyBefore());
    }
}

}  // namespace
