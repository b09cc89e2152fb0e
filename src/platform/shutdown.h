// Work that must be done however the process ends early (terminal closed,
// SIGTERM): flushing and closing files, say.  Hosts run the hooks before
// they restore the terminal and leave.
#pragma once

#include <functional>

namespace platform {

void AddShutdownHook(std::function<void()> hook);
// Runs every hook once, the latest first, and forgets them.
void RunShutdownHooks();

}  // namespace platform
