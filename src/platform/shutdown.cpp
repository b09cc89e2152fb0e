/*
 * Keeps one process-wide list of callbacks, which AddShutdownHook fills and RunShutdownHooks
 * empties before running them.
 */
#include "platform/shutdown.h"

#include <vector>

namespace platform {
namespace {
std::vector<std::function<void()>>& Hooks() {
    static std::vector<std::function<void()>> hooks;
    return hooks;
}
}  // namespace

void AddShutdownHook(std::function<void()> hook) {
    Hooks().push_back(std::move(hook));
}

void RunShutdownHooks() {
    // Taken out of the shared list first, so a hook that adds another does not change the list
    // being walked.
    auto hooks = std::move(Hooks());
    Hooks().clear();
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) {
        if (*it) (*it)();
    }
}

}  // namespace platform
