// Runs korvelan-batch, or the interactive program headless, in a scratch
// directory, and reads back what they wrote.
#pragma once

#include <regex>
#include <string>
#include <vector>

#include "host/binary_runner.h"

namespace batch_test {

using binary_runner::FreshDirectory;
using binary_runner::Outcome;
using binary_runner::ReadFile;

inline Outcome RunProgram(const std::string& binary, const std::vector<std::string>& args,
                          const std::string& directory) {
    const std::string outPath = directory + "/stdout.txt";
    const std::string errPath = directory + "/stderr.txt";
    std::vector<std::string> copies{binary};
    copies.insert(copies.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(directory.c_str()) != 0) _exit(126);
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return binary_runner::WaitForKorvelan(pid, directory);
}

inline Outcome RunBatch(const std::vector<std::string>& args, const std::string& directory) {
    return RunProgram(KORVELAN_BATCH_BINARY, args, directory);
}

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string MaskTimeStamps(const std::string& report) {
    static const std::regex stamp(R"(Date/Time Stamp : [^\n]*\n)");
    return std::regex_replace(report, stamp, "Date/Time Stamp : <masked>\n");
}

}  // namespace batch_test
