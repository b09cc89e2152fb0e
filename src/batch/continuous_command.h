// Plans that look back in korvelan-batch: `design --csp1` and `oc --csp1`
// (continuous production), `oc --chain` (chain sampling) and
// `oc --skip-lot`.  design and oc hand their command line here when it
// holds one of those options.
#pragma once

#include <string>
#include <vector>

#include "batch/commands.h"

namespace batch {

// Which of the forms `args` ask for: "csp1", "chain", "skip-lot" or "".
std::string ContinuousForm(const std::vector<std::string>& args);

int DesignCsp1Command(const std::vector<std::string>& args, Streams io);
int OcContinuousCommand(const std::vector<std::string>& args, Streams io);
std::string DesignCsp1Help();
std::string OcContinuousHelp();

}  // namespace batch
