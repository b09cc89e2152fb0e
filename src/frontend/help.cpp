/*
 * Shows a fixed page of text in a window of its own, waits for one key and closes the window,
 * keeping no state between calls.
 */
#include "frontend/help.h"

#include "textwin/keyboard.h"
#include "textwin/printf.h"
#include "textwin/windows.h"

namespace frontend {

namespace {
// Format strings: "%%" prints one percent sign.
constexpr const char* kHelpLines[] = {
    "\n\tWelcome to the KorVelan Simulation...",
    "\n\n\tThe object of the simulation is to determine which of",
    "\n\tthree strategies (NO inspection, 100%% inspection,",
    "\n\tor SAMPLING inspection) yields minimum average cost",
    "\n\tfor a given set of quality scenario parameters.",
    "\n\n\tYou must first specify maximum and minimum values for the",
    "\n\tfor fraction nonconforming, P.  When Pmax = Pmin, fraction",
    "\n\tnonconforming is then STABLE.  In this situation, Vennick has",
    "\n\tshown that either NO inspection or 100%% inspection is best.",
    "\n\tWhen Pmax > Pmin, KorVelan will allow P to vary up and down",
    "\n\tfollowing a sinusoidal pattern for consecutive lots.",
    "\n\n\tAmong the other parameter settings you must specify are: the cost,",
    "\n\tK1, of inspecting a single unit and the cost, K2, of reworking",
    "\n\ta nonconforming unit that had already been assembled or shipped.",
};
}  // namespace

// Blocks the caller until a key arrives. That key is read and dropped here, so it does not also
// act as a menu choice.
void ShowHelp() {
    textwin::TextWindow* w =
        textwin::OpenWindow(1, 1, 21, 76, 0, 2, 2, 0, 2, " KorVelan HELP ", 0, 2, "", 0, 2);
    // Without a window there is nothing to show or close, so the help is skipped without waiting
    // for a key and the menu carries on.
    if (w == nullptr) return;
    // The lines carry their own line breaks and tabs, so they are printed one after another with
    // nothing added.
    for (const char* line : kHelpLines) textwin::WindowPrintf(w, 1, line);
    textwin::ReadKey();
    textwin::CloseWindow(w);
}

}  // namespace frontend
