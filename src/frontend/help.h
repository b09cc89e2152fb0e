// The help page of the main menu's H command.
#pragma once

namespace frontend {

// Opens the help window, waits for any key and closes it again.
void ShowHelp();

}  // namespace frontend
