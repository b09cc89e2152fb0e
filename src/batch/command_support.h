// What the subcommands share: reading a command line into a request (with
// the scenarios of a command that takes them) and answering help and usage
// errors, the messages for outputs that fail, files that close themselves,
// and writing a text or a chart whole.
#pragma once

#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "batch/cli.h"
#include "batch/commands.h"
#include "batch/curve_chart.h"
#include "batch/settings.h"
#include "cli/option_result.h"
#include "engine/scenario.h"
#include "platform/host_files.h"
#include "sampling/curve_points.h"

namespace batch {

// `scenario` (the scenario options) followed by `own` (the command's, --help
// last), as one table to read a command line with.
std::vector<cli::Option> Joined(std::span<const cli::Option> scenario,
                                std::span<const cli::Option> own);

// "cannot write <what> '<path>': <why>", status 1; the reason is errno's,
// "nobody is reading the FIFO" for a FIFO that could not be opened, or "not
// a regular file" for a picture's path that PictureTarget refused.
int WriteError(std::FILE* err, const std::string& what, const std::string& path);

// A picture's output path, checked before the picture is drawn.  Pictures
// are written whole under a temporary name and then renamed over the path,
// so an existing path must be a regular file: a FIFO or a device such as
// /dev/null would be replaced, not written to.  Directories and new paths
// are left to the writer.
class PictureTarget {
  public:
    // False with errno set to EINVAL when the path exists and is not a
    // regular file; WriteError then says so.
    bool Check(const std::string& path);
};

// A file that a command reads or writes, named by the option that gave it.
struct NamedFile {
    std::string Option;  // "--report"
    std::string Path;
    bool Output = true;
    int Fd = -1;  // for a stream that is already open, such as standard output
};

// Standard output as one of a command's outputs.
NamedFile StandardOutput(Streams io);

// The usage error when an output names the same file as another output or
// an input (the same device and inode where the file exists, else the same
// path); empty when none does.  Character devices such as /dev/null may
// take any number of outputs.
std::string SameFileError(const std::vector<NamedFile>& files);

// A stream that is closed when it goes out of scope; Close() says whether
// everything written reached the file.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
class OutputFile {
  public:
    OutputFile() = default;
    explicit OutputFile(std::FILE* file) : File(file) {}
    std::FILE* Get() const { return File.get(); }
    explicit operator bool() const { return File != nullptr; }
    bool Close();

  private:
    std::unique_ptr<std::FILE, FileCloser> File;
};

// Closes the report when it goes out of scope on a path that ends early;
// Close() closes it and says whether every write reached the file.
class ReportGuard {
  public:
    ReportGuard() = default;
    ReportGuard(const ReportGuard&) = delete;
    ReportGuard& operator=(const ReportGuard&) = delete;
    ~ReportGuard();
    bool Open(const std::string& path);
    bool Close();

  private:
    bool IsOpen = false;
};

// The note that a seed came from the clock and how to repeat it; `source`
// (a scenario file) in front when it is not empty.
std::string ClockSeedNote(const engine::SamplingScenario& s, const std::string& source);

// printf onto the end of `text`.
void Append(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The shortest decimal text that reads back to the same double ("0.1", not
// "0.10000000000000001").
std::string ShortestNumber(double value);

// The lines under an operating characteristic: P at PA = 0.95, 0.50 and
// 0.10, or why there is none; `wholeItems` for the hypergeometric, whose
// curve moves in whole items (the first D / N at or below each PA).
std::string CurvePointLines(const sampling::CurvePoints& points, bool wholeItems);

// Writes all of `text` into a new file at `path`: kSuccess, or the failure
// said as WriteError says it (kFailure).
int WriteTextFile(std::FILE* err, const std::string& what, const std::string& path,
                  const std::string& text);

// Standard output may be a full disk or a closed pipe: say so, status 1.
int FinishOutput(Streams io);

// Without the console fonts the chart titles come out as boxes.
void WarnAboutFonts(std::FILE* err);

// Draws and writes a curve's chart: kSuccess, or kFailure with "cannot write
// the chart: <why>" on `err`.
int WriteChart(std::FILE* err, const std::string& path, const CurveChart& chart);

// Reads a command line with `options`: Run, Help when --help is among them,
// or Error with the message.  No operands are taken.
cli::OptionResult ReadCommandLine(const std::vector<std::string>& args,
                                  std::span<const cli::Option> options, cli::CommandLine& line,
                                  std::string& error);

// What a scenario command has read from its command line.
struct ScenarioCommandLine {
    std::vector<cli::Option> Options;  // what `Line` points into
    cli::CommandLine Line;
    std::vector<ScenarioSettings> Settings;
};

// Standard output and the command's --scenario files: the files that its
// outputs must not name.
std::vector<NamedFile> ScenarioCommandFiles(const cli::CommandLine& line, Streams io);

// Reads the options of a scenario command (`own` beside the scenario
// options) and loads its scenarios, as ReadCommandLine answers.
cli::OptionResult ReadScenarioCommand(const std::vector<std::string>& args,
                                      std::span<const cli::Option> own,
                                      ScenarioCommandLine& scenarioLine, std::string& error);

// How a command ends after reading its command line: the notes said so far
// (each "korvelan-batch: <note>" on stderr), then the help on stdout or the
// usage error.  -1 when the command goes on (Run).
int AnswerReading(cli::OptionResult result, const char* command, std::string (*help)(),
                  const std::vector<std::string>& notes, const std::string& error, Streams io);

// Reads a command's request with `parse` and answers as AnswerReading does:
// -1 with `request` filled when the command goes on.
template <typename Request>
int ReadRequest(cli::OptionResult (*parse)(const std::vector<std::string>&, Streams, Request&,
                                           std::string&),
                const std::vector<std::string>& args, const char* command, std::string (*help)(),
                Streams io, Request& request) {
    std::string error;
    const cli::OptionResult read = parse(args, io, request, error);
    return AnswerReading(read, command, help, request.Notes, error, io);
}

}  // namespace batch
