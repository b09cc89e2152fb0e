// A whole headless session of the program: two scenario definitions and
// three runs with their charts, typed from a key script, as the session test
// does it.  Most of its time goes into the emulated PC (text windows
// scrolling, charts drawn through the adapter), so this is the figure that
// shows what the platform costs a person waiting at a terminal.  The report
// the session writes must match the reviewed copy, or the time measures
// something else.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string SessionKeys() {
    std::string keys = " ";
    keys += "session{Enter}0.050.154{Enter}1{Enter}10{Enter}30{Enter}5{Enter}0{Enter}7{Enter} ";
    const std::string afterRun = "kkkkkkkkk";
    keys += "s50{Enter}" + afterRun;
    keys += "s50{Enter}{Ahead}q" + afterRun;
    keys += "d0.100.10{Enter}{Enter}{Enter}{Enter}{Enter}3{Enter} ";
    keys += "s60{Enter}" + afterRun;
    keys += "x";
    return keys;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string MaskTimeStamps(const std::string& report) {
    static const std::regex stamp(R"(Date/Time Stamp : [^\n]*\n)");
    return std::regex_replace(report, stamp, "Date/Time Stamp : <masked>\n");
}

// Runs the program in `directory` with its output thrown away; its status.
int RunSession(const std::string& directory, const std::string& keys) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    std::vector<std::string> args = {KORVELAN_BINARY, "--headless", "--keys", keys};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, KORVELAN_BINARY, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_HeadlessSession(benchmark::State& state) {
    char pattern[] = "/tmp/korvelan-session-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const std::string directory = pattern;
    const std::string report = directory + "/session.out";
    const std::string expected =
        MaskTimeStamps(ReadFile(std::string(KORVELAN_TEST_DATA) + "/session_report.txt"));
    const std::string keys = SessionKeys();
    for (auto _ : state) {
        state.PauseTiming();
        std::remove(report.c_str());
        state.ResumeTiming();
        if (RunSession(directory, keys) != 0) {
            state.SkipWithError("the session did not end with status 0");
            break;
        }
    }
    if (MaskTimeStamps(ReadFile(report)) != expected)
        state.SkipWithError("the session's report differs from the reviewed copy");
    std::remove(report.c_str());
    rmdir(directory.c_str());
}
BENCHMARK(BM_HeadlessSession)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
