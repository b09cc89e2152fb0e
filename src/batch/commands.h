// korvelan-batch's subcommands and the dispatch between them. Each returns
// the exit status: 0 done, 1 an output could not be written, 2 a usage error
// (then nothing was written).
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "cli/options.h"

namespace batch {

struct Streams {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
};

// A subcommand: reads its command line, computes, writes.
struct Command {
    const char* Name;
    const char* Summary;  // its line of the main --help
    int (*Run)(const std::vector<std::string>& args, Streams io);
    std::string (*Help)();
    std::vector<cli::Option> (*Options)();  // the table its command line is read with
};

// Every subcommand, in the order the main --help lists them.
std::span<const Command> Commands();

// The whole command line after the program name.
int BatchMain(const std::vector<std::string>& args, const char* version, Streams io = {});

// The main --help text.
std::string MainHelp();

}  // namespace batch
