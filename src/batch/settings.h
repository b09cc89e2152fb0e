// The scenario values of the batch command's options and --scenario files:
// the reader the program's --defaults shares, under the batch command's
// names.
#pragma once

#include "cli/scenario_file.h"

namespace batch {

using cli::BuildScenario;
using cli::CheckValue;
using cli::DefaultScenario;
using cli::FindKey;
using cli::Info;
using cli::Key;
using cli::KeyInfo;
using cli::Keys;
using cli::kKeyCount;
using cli::ReadScenarioFile;
using cli::ScenarioSettings;
using cli::SeedFromClock;
using cli::Setting;

}  // namespace batch
