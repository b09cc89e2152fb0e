/*
 * Begins a fresh trace and copies out recorded events by kind.
 */
#include "platform/trace.h"

namespace platform {

void Trace::Start(unsigned kinds) {
    Recorded.clear();
    Kinds = kinds;
    // Inside a service, recording waits until LeaveService brings Depth to 0.
    Live = Depth == 0 ? Kinds : 0;
    Changed();
}

std::vector<TraceEvent> Trace::Of(TraceKind kind) const {
    std::vector<TraceEvent> out;
    for (const TraceEvent& e : Recorded)
        if (e.Kind == kind) out.push_back(e);
    return out;
}

}  // namespace platform
