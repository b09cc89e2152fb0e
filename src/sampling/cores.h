// How many threads a search is worth running at most: the processors this
// thread may run on.
#pragma once

namespace sampling {

// The processors in the calling thread's affinity mask (what taskset, a
// container's CPU set or the caller leaves it), at least 1; the machine's
// count where the mask cannot be read. Threads it starts inherit the mask,
// so more of them than this only take turns.
int UsableCores();

}  // namespace sampling
