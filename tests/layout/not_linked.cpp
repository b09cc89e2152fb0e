// Built by a target linked with the engine alone: the graphics library's
// headers must not be found, so this file must not compile.
#include "engine/scenario.h"
#include "graphics/state.h"
