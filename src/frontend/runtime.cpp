/*
 * Empties the keyboard queue so that the next wait needs a fresh key.
 */
#include "frontend/runtime.h"

#include "textwin/keyboard.h"

namespace frontend {

void DiscardWaitingKeys() {
    while (textwin::KeyHit() != 0) textwin::ReadKey();
}

}  // namespace frontend
