// Runs the korvelan executable itself, headless, in a scratch directory.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace binary_runner {

struct Outcome {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh empty directory per call: the program writes its report file
// into the working directory.
inline std::string FreshDirectory() {
    std::string pattern = ::testing::TempDir() + "korvelan_host_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return ::testing::TempDir();
    return pattern;
}

// Starts `binary` in `directory` with stdin from /dev/null and stdout and
// stderr into stdout.txt and stderr.txt there; `inChild` runs in the child
// just before the program starts (limits, other files as stdout, ...).
inline pid_t SpawnProgram(std::string binary, const std::vector<std::string>& args,
                          const std::string& directory, const std::function<void()>& inChild = {}) {
    const std::string outPath = directory + "/stdout.txt";
    const std::string errPath = directory + "/stderr.txt";
    std::vector<char*> argv;
    argv.push_back(binary.data());
    std::vector<std::string> copies(args);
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
        if (inChild) inChild();
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// The same for the interactive program.
inline pid_t SpawnKorvelan(const std::vector<std::string>& args, const std::string& directory,
                           const std::function<void()>& inChild = {}) {
    return SpawnProgram(KORVELAN_BINARY, args, directory, inChild);
}

// A program that has not ended after `seconds` is killed; its status is
// then -2.
inline Outcome WaitForKorvelan(pid_t pid, const std::string& directory, double seconds = 60) {
    const std::string outPath = directory + "/stdout.txt";
    const std::string errPath = directory + "/stderr.txt";
    Outcome outcome;
    int status = 0;
    if (pid < 0) return outcome;
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0) return outcome;
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            outcome.status = -2;
            outcome.err = ReadFile(errPath);
            return outcome;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = ReadFile(outPath);
    outcome.err = ReadFile(errPath);
    return outcome;
}

inline Outcome RunKorvelan(const std::vector<std::string>& args, const std::string& directory) {
    return WaitForKorvelan(SpawnKorvelan(args, directory), directory);
}

}  // namespace binary_runner
