// korvelan-batch's subcommands: run, plan and oc, and the dispatch between
// them. Each returns the exit status: 0 done, 1 an output could not be
// written, 2 a usage error (then nothing was written).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace batch {

struct Streams {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
};

int RunCommand(const std::vector<std::string>& args, Streams io);
int PlanCommand(const std::vector<std::string>& args, Streams io);
int OcCommand(const std::vector<std::string>& args, Streams io);
int DesignCommand(const std::vector<std::string>& args, Streams io);

// The whole command line after the program name.
int BatchMain(const std::vector<std::string>& args, const char* version, Streams io = {});

// The --help texts.
std::string MainHelp();
std::string RunHelp();
std::string PlanHelp();
std::string OcHelp();
std::string DesignHelp();

}  // namespace batch
