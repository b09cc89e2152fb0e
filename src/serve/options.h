// korvelan-serve's command line.
#pragma once

#include <string>
#include <vector>

#include "cli/option_result.h"
#include "serve/web_server.h"

namespace serve {

using cli::OptionResult;

// Reads the arguments after the program name into `options` (the token
// file is read here: its first line, blanks cut, must not be empty).
// Error: `error` says why in one line.
OptionResult ParseServeOptions(const std::vector<std::string>& args, ServerOptions& options,
                               std::string& error);

// The --help text.
std::string HelpText();

}  // namespace serve
