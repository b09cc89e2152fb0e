/*
 * Asks the scheduler first, and the standard library only if that call fails.
 */
#include "sampling/cores.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace sampling {

int UsableCores() {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) return std::max(1, CPU_COUNT(&mask));
    // hardware_concurrency may return 0 when the count is unknown.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace sampling
