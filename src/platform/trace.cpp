#include "platform/trace.h"

namespace platform {

void Trace::Start(unsigned kinds) {
    events_.clear();
    kinds_ = kinds;
}

std::vector<TraceEvent> Trace::Of(TraceKind kind) const {
    std::vector<TraceEvent> out;
    for (const TraceEvent& e : events_)
        if (e.Kind == kind) out.push_back(e);
    return out;
}

}  // namespace platform
