/*
 * Holds the one session object, which callers change through a reference.
 */
#include "frontend/session.h"

namespace frontend {

namespace {

SessionState State;

}  // namespace

SessionState& Session() {
    return State;
}

}  // namespace frontend
