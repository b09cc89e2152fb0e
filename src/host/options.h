// The host's command line.  The program itself reads none; these are the
// settings of the emulated PC and of the way it is shown or driven.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/option_result.h"
#include "engine/scenario.h"
#include "host/headless/key_script.h"
#include "host/terminal/graphics_protocol.h"

namespace host {

struct HostOptions {
    bool Headless = false;
    std::vector<ScriptStep> Script;                      // from --keys
    std::string ScreenTextFile;                          // from --screen-text, empty: none
    GraphicsProtocol Graphics = GraphicsProtocol::Auto;  // from --graphics
    std::string ScreenshotDir;                           // from --screenshot-dir, empty: none
    std::string Lpt1 = "lpt1.prn";                       // from --lpt1: a file, or "|COMMAND"
    int WebFd = -1;                                      // from --web-fd, -1: none
    int Lpt1CloseWaitMs = -1;  // from --lpt1-close-wait, -1: the printer target's own
    // From --defaults: the scenario the first dialogue starts with, and
    // what the normalisation rules changed in the file's values.
    std::optional<engine::SamplingScenario> Defaults;
    std::vector<std::string> DefaultsNotes;
};

using cli::OptionResult;

// Parses the arguments after the program name.  Error: `error` says why
// in one line.  `--keys @FILE` reads the script from FILE, `--defaults
// FILE` the scenario file.
OptionResult ParseHostOptions(const std::vector<std::string>& args, HostOptions& options,
                              std::string& error);

// The --help text.
std::string HelpText();

}  // namespace host
