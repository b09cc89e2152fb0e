// Plans on nonconformities in korvelan-batch: `oc --defects` and
// `design --defects`, where the quality is the mean number u of
// nonconformities per unit (Poisson counts per item, any u >= 0), not a
// fraction of items.  design and oc hand their command line here when it
// holds --defects.
#pragma once

#include <string>
#include <vector>

#include "batch/commands.h"

namespace batch {

bool AsksForDefects(const std::vector<std::string>& args);

int DesignDefectsCommand(const std::vector<std::string>& args, Streams io);
int OcDefectsCommand(const std::vector<std::string>& args, Streams io);
std::string DesignDefectsHelp();
std::string OcDefectsHelp();

}  // namespace batch
