// korvelan-batch posterior: what a beta prior and one sample say of a lot's
// P and of the nonconforming items left in its uninspected rest.
#pragma once

#include <string>
#include <vector>

#include "batch/commands.h"

namespace batch {

int PosteriorCommand(const std::vector<std::string>& args, Streams io);
std::string PosteriorHelp();
std::vector<cli::Option> PosteriorOptions();

}  // namespace batch
