/*
 * Keeps the one observer pointer, null until set, and turns costs into report text.
 */
#include "frontend/observer.h"

#include <cstdio>

namespace frontend {

namespace {

ProgramObserver* Current = nullptr;

}  // namespace

void SetProgramObserver(ProgramObserver* observer) {
    Current = observer;
}

ProgramObserver* Observer() {
    return Current;
}

std::string ReportedCost(double value) {
    char text[64];
    // 12.5 prints as "   12.50" and comes back as "12.50".
    std::snprintf(text, sizeof text, "%8.2lf", value);
    std::string cost = text;
    return cost.substr(cost.find_first_not_of(' '));
}

}  // namespace frontend
