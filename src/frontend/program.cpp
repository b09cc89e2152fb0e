#include "frontend/program.h"

namespace frontend {

int ProgramMain() { return 0; }

}  // namespace frontend
