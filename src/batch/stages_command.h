// korvelan-batch design --stages K: a double or multiple sampling plan of
// least average sample number from two risk points. design hands its command
// line here when it holds --stages.
#pragma once

#include <string>
#include <vector>

#include "batch/commands.h"

namespace batch {

bool AsksForStages(const std::vector<std::string>& args);

int DesignStagesCommand(const std::vector<std::string>& args, Streams io);
std::string DesignStagesHelp();

}  // namespace batch
