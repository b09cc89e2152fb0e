// What a program's reading of its options ends in, and the one answer every
// program gives to it: the help or the version on standard output, or the
// fault on standard error with the pointer to --help.
#pragma once

#include <cstdio>
#include <string>

namespace cli {

enum class OptionResult { Run, Help, Version, Error };

// Exit statuses of the answer.
inline constexpr int kOutputFailed = 1;  // standard output could not take the text
inline constexpr int kUsageError = 2;

struct ProgramText {
    const char* Name;     // "korvelan-serve"
    const char* Version;  // "1.4.0"
    std::string Help;     // the --help text
};

// -1 for Run (the program goes on); otherwise the exit status once the
// answer is written: "<name> <version>" or the help to `out` (0, or
// kOutputFailed with the reason on `err` when `out` could not take it), or
// "<name>: <error>" (its control bytes escaped) and "Try '<name> --help' for more information." to
// `err` (kUsageError).
int Answer(OptionResult result, const ProgramText& program, const std::string& error,
           std::FILE* out = stdout, std::FILE* err = stderr);

// "<program>: <error>" (its control bytes escaped) and "Try '<helpFor>
// --help' for more information." on `err`; `helpFor` is the program, or the
// program and the command whose help says more ("korvelan-batch plan").
void SayUsageError(std::FILE* err, const char* program, const std::string& helpFor,
                   const std::string& error);

}  // namespace cli
