/*
 * Holds the one shared state record, built on first use.
 */
#include "graphics/state.h"

namespace graphics {

GraphicsState& State() {
    static GraphicsState state;
    return state;
}

void ResetGraphicsState() {
    State() = GraphicsState{};
}

}  // namespace graphics
