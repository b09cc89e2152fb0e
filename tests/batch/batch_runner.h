// Runs korvelan-batch, or the interactive program headless, in a scratch
// directory, and reads back what they wrote.
#pragma once

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "host/binary_runner.h"

namespace batch_test {

using binary_runner::FreshDirectory;
using binary_runner::Outcome;
using binary_runner::ReadFile;

// Chains spawning a program and waiting for it in the same directory, with helpers that write
// input files and make reports comparable.
inline Outcome RunProgram(const std::string& binary, const std::vector<std::string>& args,
                          const std::string& directory) {
    return binary_runner::WaitForKorvelan(binary_runner::SpawnProgram(binary, args, directory),
                                          directory);
}

inline Outcome RunBatch(const std::vector<std::string>& args, const std::string& directory) {
    return RunProgram(KORVELAN_BATCH_BINARY, args, directory);
}

// Binary mode keeps newlines and NUL bytes as given, and the temporary stream closes the file
// before the call returns.
inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string MaskTimeStamps(const std::string& report) {
    // The match ends at the first newline, so each stamp is masked separately; static compiles the
    // pattern once.
    static const std::regex stamp(R"(Date/Time Stamp : [^\n]*\n)");
    return std::regex_replace(report, stamp, "Date/Time Stamp : <masked>\n");
}

}  // namespace batch_test
