#include "batch/command_support.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "batch/pictures.h"
#include "frontend/report.h"

namespace batch {

std::vector<cli::Option> Joined(std::span<const cli::Option> scenario,
                                std::span<const cli::Option> own) {
    std::vector<cli::Option> options(scenario.begin(), scenario.end());
    options.insert(options.end(), own.begin(), own.end());
    return options;
}

int WriteError(std::FILE* err, const std::string& what, const std::string& path) {
    std::fprintf(err, "korvelan-batch: cannot write %s '%s': %s\n", what.c_str(), path.c_str(),
                 std::strerror(errno));
    return kFailure;
}

bool OutputFile::Close() {
    std::FILE* f = File.release();
    if (f == nullptr) return true;
    const bool ok = std::ferror(f) == 0;
    return std::fclose(f) == 0 && ok;
}

ReportGuard::~ReportGuard() {
    if (IsOpen) frontend::CloseReport();
}

bool ReportGuard::Open(const std::string& path) {
    IsOpen = frontend::OpenReport(path.c_str());
    return IsOpen;
}

bool ReportGuard::Close() {
    if (!IsOpen) return true;
    IsOpen = false;
    frontend::CloseReport();
    if (frontend::ReportWriteError() == 0) return true;
    errno = frontend::ReportWriteError();
    return false;
}

void NoteClockSeed(std::FILE* err, const engine::SamplingScenario& s, const std::string& source) {
    const int repeat = s.StartupSeed == -32768 ? 32768 : -s.StartupSeed;
    std::fprintf(err,
                 "korvelan-batch: %s%sseed from the clock: equivalent start-up seed %d "
                 "(--seed %d repeats it)\n",
                 source.c_str(), source.empty() ? "" : ": ", s.StartupSeed, repeat);
}

int FinishOutput(Streams io) {
    if (std::fflush(io.out) == 0 && std::ferror(io.out) == 0) return kSuccess;
    std::fprintf(io.err, "korvelan-batch: cannot write standard output: %s\n",
                 std::strerror(errno));
    return kFailure;
}

void WarnAboutFonts(std::FILE* err) {
    if (const std::string warning = FontWarning(); !warning.empty()) {
        std::fprintf(err, "korvelan-batch: %s\n", warning.c_str());
    }
}

int ReadScenarioCommand(const std::vector<std::string>& args, const char* command,
                        std::span<const cli::Option> own, const std::string& help, Streams io,
                        ScenarioCommandLine& scenarioLine) {
    scenarioLine.Options = Joined(ScenarioOptions(), own);
    const cli::CommandLine& line = scenarioLine.Line;
    std::string error;
    if (!cli::Parse(args, scenarioLine.Options, scenarioLine.Line, error) ||
        !cli::NoOperands(line, error)) {
        return UsageError(io.err, command, error);
    }
    if (line.Has("help")) {
        std::fputs(help.c_str(), io.out);
        return FinishOutput(io);
    }
    ScenarioSettings overrides;
    std::vector<std::string> files;
    if (!TakeScenarioOptions(line, overrides, files, error) ||
        !LoadScenarios(files, overrides, scenarioLine.Settings, error)) {
        return UsageError(io.err, command, error);
    }
    return -1;
}

}  // namespace batch
