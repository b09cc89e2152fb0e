// Front-end state that lives for the whole session: the two windows that
// stay open until exit and the reply buffer the prompts share.
#pragma once

#include <cstdint>

#include "textwin/windows.h"

namespace frontend {

struct SessionState {
    // Full-screen title window; the scenario dialogue writes into it.
    textwin::TextWindow* TitleWindow = nullptr;
    // The main menu window, opened after the first dialogue.
    textwin::TextWindow* MenuWindow = nullptr;
    // The menu window's cursor row once the choice prompt is written.
    int16_t ChoiceRow = 0;
    // Typed answers: the longest reply (9 characters) and its zero.
    char Reply[10] = {};
    // The equivalent start-up seed the last dialogue stated (its header
    // block's): the generator leaves 1 in the scenario once it has reseeded.
    int16_t StatedSeed = 0;
};

// The program-wide session state.
SessionState& Session();

}  // namespace frontend
