// Variables plans in korvelan-batch: `design --variables` (n and k from two
// risk points), `oc --variables` (PA, AOQ and ATI of (n, k) over P) and
// `decide` (a sample's measurements against a limit).  design and oc hand
// their command line here when it holds --variables.
#pragma once

#include <string>
#include <vector>

#include "batch/commands.h"

namespace batch {

// Whether `args` ask for the variables form of design or oc.
bool AsksForVariables(const std::vector<std::string>& args);

int DesignVariablesCommand(const std::vector<std::string>& args, Streams io);
int OcVariablesCommand(const std::vector<std::string>& args, Streams io);
std::string DesignVariablesHelp();
std::string OcVariablesHelp();

int DecideCommand(const std::vector<std::string>& args, Streams io);
std::string DecideHelp();
std::vector<cli::Option> DecideOptions();

}  // namespace batch
