/*
 * Runs the whole session: start-up screens, first scenario dialogue, main menu and exit reminder.
 * ProgramMain installs the interrupt handler and the shutdown hook before StartUp opens the
 * windows that the menu and the dialogue reach through Session(). Each menu choice runs to its end
 * and then the menu is drawn afresh; X leaves through ExitSequence, whose result is the exit
 * status. A host may supply its own starting values, which take effect only if set before StartUp
 * reads them.
 */
#include "frontend/program.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <utility>

#include "engine/scenario.h"
#include "frontend/dialogue.h"
#include "frontend/help.h"
#include "frontend/report.h"
#include "frontend/run.h"
#include "frontend/runtime.h"
#include "frontend/session.h"
#include "platform/machine.h"
#include "platform/shutdown.h"
#include "textwin/keyboard.h"
#include "textwin/printf.h"
#include "textwin/screen.h"
#include "textwin/shadows.h"
#include "textwin/windows.h"

namespace frontend {

namespace {

// Ctrl-C and Ctrl-Break do nothing: the handler only puts itself back.
extern "C" void IgnoreInterrupt(int) {
    // The C standard lets a system reset a signal to its default action on delivery, so without
    // this a second Ctrl-C could end the program.
    std::signal(SIGINT, IgnoreInterrupt);
}

// Empty unless the host supplies a scenario; read once per ProgramMain, during StartUp.
std::optional<engine::SamplingScenario> Starting;

// The start-up defaults, or the values the host gave in their place.
void StartingScenario() {
    // Defaults first, so the fields not copied below still have a value. The seed and the report
    // name are left out because DefineScenario sets them itself.
    engine::SetScenarioDefaults();
    if (!Starting) return;
    engine::SamplingScenario& s = engine::Scenario();
    s.Pmin = Starting->Pmin;
    s.Pmax = Starting->Pmax;
    s.LotsPerCycle = Starting->LotsPerCycle;
    s.K1 = Starting->K1;
    s.K2 = Starting->K2;
    s.LotSize = Starting->LotSize;
    s.SampleSize = Starting->SampleSize;
    s.AcceptNumber = Starting->AcceptNumber;
    // The dialogue has no question for this field, so the host's number is not overwritten there.
    s.Replications = Starting->Replications;
}

// Menu keys by scan code, so Shift, Caps Lock, Ctrl and Alt do not matter.
enum MenuScanCode : uint8_t { kKeyS = 31, kKeyD = 32, kKeyH = 35, kKeyX = 45 };

void StartUp() {
    using namespace textwin;
    InitWindows();
    SetCursorShape(1, 0, 0);
    // DefineScenario writes to this window, so it has to be open before that call.
    Session().TitleWindow =
        OpenWindow(0, 0, 23, 78, 7, 1, 1, 7, 1, " KorVelan Simulator ", 7, 1, "", 7, 1);
    WindowPrintf(Session().TitleWindow, 1, "\n\n\t                 KORVELAN.EXE...Version 9304");
    WindowPrintf(Session().TitleWindow, 1,
                 "\n\n\t      ****  Determine Optimal Sampling Strategies  ****\n");
    WindowPrintf(Session().TitleWindow, 1,
                 "\n\n\t              A Quality Assurance Training Tool:");
    SetCursorShape(1, 0, 0);
    SetWindowShadow(1, 8, 0, 0);
    TextWindow* prompt = OpenWindow(15, 3, 3, 72, 1, 7, 7, 1, 7, "", 1, 7, "", 1, 7);
    WindowPrintf(prompt, 1, "\n\tPress a key to SET Simulation Scenario Parameters...");
    ReadKey();
    CloseWindow(prompt);
    ClearWindow(Session().TitleWindow);
    // Must precede DefineScenario, which offers the values in force as the defaults of its
    // prompts.
    StartingScenario();
    DefineScenario();
    // Opened after the first dialogue, so the menu does not cover the questions; DrawMenu selects
    // it again each time.
    Session().MenuWindow = OpenWindow(4, 22, 12, 36, 1, 7, 7, 1, 7, "", 1, 7, "", 1, 7);
}

void DrawMenu() {
    using namespace textwin;
    TextWindow* w = Session().MenuWindow;
    SelectWindow(w);
    ClearWindow(w);
    SetCursorShape(1, 0, 0);
    WindowPrintf(w, 0, "             Main Menu");
    WindowPrintf(w, 1, "\n\n   H = display HELP screen");
    WindowPrintf(w, 1, "\n\n   D = Define Sampling Scenario");
    WindowPrintf(w, 1, "\n\n   S = Simulate Strategy Costs");
    WindowPrintf(w, 1, "\n\n   X = eXit KorVelan");
    WindowPrintf(w, 1, "\n\n   choice --> ");
    // Remembered so that a wrong key can bring the cursor back to the choice line.
    Session().ChoiceRow = w->CursorRow;
}

// Returns the exit status: 0, or 1 when the report could not be written
// whole (said after the reminder).
int ExitSequence() {
    // Closed before ReportIncompleteLine is asked, so its answer concerns the finished file.
    CloseReport();
    textwin::SetCursor(24, 0);
    platform::ConsoleWrite("\n");
    textwin::ClearToEndOfScreen(2, 0);
    platform::ConsoleWrite("\n\nREMINDER(S) :\n");
    // The file reminder appears only if a report was opened at some time in the session; the check
    // for an incomplete one is made either way.
    if (ReportEverOpened()) {
        const std::string& name = engine::Scenario().OutputFileName;
        char line[160];
        // snprintf cuts a long name to fit the buffer rather than running past it.
        std::snprintf(line, sizeof line, "\nKORVELAN created an output file named: %s\n",
                      name.c_str());
        platform::ConsoleWrite(line);
        std::snprintf(line, sizeof line, "\n\tUse the DOS invocation... TYPE %s | MORE",
                      name.c_str());
        platform::ConsoleWrite(line);
        platform::ConsoleWrite("\n\tto review detailed information about this");
        platform::ConsoleWrite("\n\trun of the KORVELAN simulator.\n\n");
    }
    const std::string incomplete = ReportIncompleteLine();
    NoteReminderShown(!incomplete.empty());
    if (incomplete.empty()) return 0;
    platform::ConsoleWrite(incomplete);
    return 1;
}

}  // namespace

void SetStartingScenario(std::optional<engine::SamplingScenario> scenario) {
    Starting = std::move(scenario);
}

int ProgramMain() {
    textwin::WordWrap = 1;
    // Done before any window opens, so a failure can still be reported on the plain console.
    if (std::signal(SIGINT, IgnoreInterrupt) == SIG_ERR) {
        std::perror("Couldn't set SIGINT...Abort!\n\n");
        return 1;
    }
    // However the session ends, the report keeps what was written.
    platform::AddShutdownHook(CloseReport);
    StartUp();
    for (;;) {
        // Drops keys left over from the previous command, which would otherwise be taken as a menu
        // choice.
        DiscardWaitingKeys();
        DrawMenu();
        for (bool chosen = false; !chosen;) {
            // The high byte is the scan code: 0x1F73 gives 31, which is kKeyS.
            const uint8_t scan = static_cast<uint8_t>(textwin::ReadKey() >> 8);
            chosen = true;
            switch (scan) {
                case kKeyD:
                    textwin::WindowPrintf(Session().MenuWindow, 0, "D");
                    DefineScenario();
                    break;
                case kKeyH:
                    textwin::WindowPrintf(Session().MenuWindow, 0, "H");
                    ShowHelp();
                    break;
                case kKeyS:
                    textwin::WindowPrintf(Session().MenuWindow, 0, "S");
                    RunSimulation();
                    break;
                case kKeyX:
                    textwin::WindowPrintf(Session().MenuWindow, 0, "X");
                    return ExitSequence();
                default:
                    // Goes back to the start of the choice row, so repeated wrong keys overwrite
                    // the same message instead of moving down the window.
                    textwin::SetWindowCursorFields(Session().ChoiceRow, 0);
                    textwin::WindowPrintf(Session().MenuWindow, 1, "   Press D H S or X --> ");
                    // Stays in the inner loop: another key is read without redrawing the menu or
                    // discarding waiting keys.
                    chosen = false;
                    break;
            }
        }
    }
}

}  // namespace frontend
