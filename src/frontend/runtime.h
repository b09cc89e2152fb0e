// Throwing away type-ahead, as the menu and the run screen do before they
// wait for a key.
#pragma once

namespace frontend {

// While a key is waiting (the run-time keyboard-hit test), read and drop it.
void DiscardWaitingKeys();

}  // namespace frontend
