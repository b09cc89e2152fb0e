// Sequential plans in korvelan-batch: `design --sequential` (Wald's lines
// from two risk points) and `oc --sequential` (the truncated walk's OC and
// ASN beside Wald's approximations).  design and oc hand their command line
// here when it holds --sequential.
#pragma once

#include <string>
#include <vector>

#include "batch/commands.h"

namespace batch {

bool AsksForSequential(const std::vector<std::string>& args);

int DesignSequentialCommand(const std::vector<std::string>& args, Streams io);
int OcSequentialCommand(const std::vector<std::string>& args, Streams io);
std::string DesignSequentialHelp();
std::string OcSequentialHelp();

}  // namespace batch
