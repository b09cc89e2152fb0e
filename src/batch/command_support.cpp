/*
 * Carries a subcommand from its arguments to its exit status. ReadScenarioCommand joins the option
 * tables, parses the line and loads the scenarios, and AnswerReading turns the result into a
 * status, or -1 to go on. On the output side, SameFileError compares the identities of the named
 * files, and the writers close or flush their stream before they report success, because buffered
 * data may fail only then. Reasons for failure travel in errno, so WriteError has to be called
 * before anything else can change it.
 */
#include "batch/command_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <utility>

#include "batch/pictures.h"
#include "cli/printable.h"
#include "frontend/report.h"

namespace batch {

std::vector<cli::Option> Joined(std::span<const cli::Option> scenario,
                                std::span<const cli::Option> own) {
    std::vector<cli::Option> options(scenario.begin(), scenario.end());
    options.insert(options.end(), own.begin(), own.end());
    return options;
}

int WriteError(std::FILE* err, const std::string& what, const std::string& path) {
    // Saved first, because the stat below may overwrite errno.
    const int error = errno;
    struct stat info {};
    const bool exists = stat(path.c_str(), &info) == 0;
    const char* why = std::strerror(error);
    // ENXIO is what a non-blocking open for writing gives on a FIFO without a reader; the system's
    // text for it speaks of a missing device or address.
    if (exists && error == ENXIO && S_ISFIFO(info.st_mode)) {
        why = "nobody is reading the FIFO";
    } else if (exists && error == EINVAL && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        // EINVAL is the value PictureTarget::Check leaves behind for a path that is neither a
        // regular file nor a directory.
        why = "not a regular file";
    }
    std::fprintf(err, "korvelan-batch: cannot write %s '%s': %s\n", what.c_str(),
                 cli::Printable(path).c_str(), why);
    return kFailure;
}

bool PictureTarget::Check(const std::string& path) {
    struct stat info {};
    // A stat that fails for any reason, not just a missing file, passes here, and the writer meets
    // the problem itself.
    if (stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
        return true;
    }
    errno = EINVAL;
    return false;
}

namespace {

// What two paths share when they name the same file; empty for a
// character device.
std::string Identity(const NamedFile& file) {
    const std::string& path = file.Path;
    struct stat info {};
    // An open stream is identified by its descriptor, as standard output has no path to look up.
    // Device and inode make hard links, and symbolic links with their targets, count as one file.
    if (file.Fd >= 0 ? fstat(file.Fd, &info) == 0 : stat(path.c_str(), &info) == 0) {
        // The empty identity matches nothing in SameFileError, not even another empty one.
        if (S_ISCHR(info.st_mode)) return "";
        return "inode " + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    }
    std::error_code failed;
    std::filesystem::path full = std::filesystem::absolute(path, failed);
    if (failed) return "path " + path;
    if (file.Fd >= 0) return "";
    // Resolves whatever part of the path exists already, so two spellings of a file not yet
    // created, such as "a.csv" and "./a.csv", give the same identity.
    full = std::filesystem::weakly_canonical(full, failed);
    return "path " + (failed ? std::filesystem::absolute(path).lexically_normal() : full).string();
}

}  // namespace

NamedFile StandardOutput(Streams io) {
    return {"standard output", "", true, fileno(io.out)};
}

std::string SameFileError(const std::vector<NamedFile>& files) {
    std::vector<std::string> identities;
    for (const NamedFile& file : files) identities.push_back(Identity(file));
    for (size_t i = 0; i < files.size(); ++i) {
        // Starting below i compares each pair once: with three files the pairs are (1,0), (2,0)
        // and (2,1).
        for (size_t j = 0; j < i; ++j) {
            // Two inputs may share a file, as reading it twice does no harm.
            if (!files[i].Output && !files[j].Output) continue;
            if (identities[i].empty() || identities[i] != identities[j]) continue;
            // When both are outputs, the later one is the subject of the message; when only the
            // earlier one is, the roles swap.
            const NamedFile& output = files[i].Output ? files[i] : files[j];
            const NamedFile& other = files[i].Output ? files[j] : files[i];
            const std::string otherName =
                other.Fd >= 0 ? other.Option : other.Option + " '" + other.Path + "'";
            return output.Option + " '" + output.Path + "' names the same file as " + otherName;
        }
    }
    return "";
}

bool OutputFile::Close() {
    // Releasing the pointer keeps the destructor from closing the stream again, and makes a second
    // Close() return true without doing anything.
    std::FILE* f = File.release();
    if (f == nullptr) return true;
    // Read before fclose, after which the stream can't be used. The close stands first in the
    // return, so it happens even when an earlier write failed.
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
    // Cleared before the close so that the destructor does not close the report a second time.
    IsOpen = false;
    frontend::CloseReport();
    if (frontend::ReportWriteError() == 0) return true;
    // Handed on in errno, where WriteError looks for the reason.
    errno = frontend::ReportWriteError();
    return false;
}

std::string ClockSeedNote(const engine::SamplingScenario& s, const std::string& source) {
    // The option takes the seed with its sign turned: start-up seed -1234 is repeated by --seed
    // 1234, and -32768 by --seed 32768, one more than a signed 16-bit number holds.
    const int repeat = s.StartupSeed == -32768 ? 32768 : -s.StartupSeed;
    std::string note;
    Append(note, "%s%sseed from the clock: equivalent start-up seed %d (--seed %d repeats it)",
           cli::Printable(source).c_str(), source.empty() ? "" : ": ", s.StartupSeed, repeat);
    return note;
}

// Formats twice, first without a buffer to learn the length and then into the grown string. An
// empty result or a formatting error leaves `text` as it was.
void Append(std::string& text, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    // The measuring pass uses up `args`, so the second pass needs its own copy, taken beforehand.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length > 0) {
        const size_t end = text.size();
        // The extra byte is for the terminating null that vsnprintf writes, and is cut off
        // afterwards: adding "abc" to 5 characters grows the text to 9, then trims it to 8.
        text.resize(end + static_cast<size_t>(length) + 1);
        std::vsnprintf(text.data() + end, static_cast<size_t>(length) + 1, format, again);
        text.resize(end + static_cast<size_t>(length));
    }
    va_end(again);
}

int WriteTextFile(std::FILE* err, const std::string& what, const std::string& path,
                  const std::string& text) {
    OutputFile file(platform::CreateOutputFile(path));
    if (!file) return WriteError(err, what, path);
    // The result is not looked at here because a failed write sets the stream's error flag, which
    // Close() checks.
    std::fwrite(text.data(), 1, text.size(), file.Get());
    if (!file.Close()) return WriteError(err, what, path);
    return kSuccess;
}

int FinishOutput(Streams io) {
    // The flush pushes out what is still buffered, and ferror also catches a write that failed
    // earlier.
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

int WriteChart(std::FILE* err, const std::string& path, const CurveChart& chart) {
    std::string why;
    if (WriteCurveChart(path, chart, why)) return kSuccess;
    std::fprintf(err, "korvelan-batch: cannot write the chart: %s\n", cli::Printable(why).c_str());
    return kFailure;
}

cli::OptionResult ReadCommandLine(const std::vector<std::string>& args,
                                  std::span<const cli::Option> options, cli::CommandLine& line,
                                  std::string& error) {
    // The whole line must parse before --help is looked for, so a stray operand beside --help
    // gives the error, not the help.
    if (!cli::Parse(args, options, line, error) || !cli::NoOperands(line, error)) {
        return cli::OptionResult::Error;
    }
    return line.FindId(kHelpId) != nullptr ? cli::OptionResult::Help : cli::OptionResult::Run;
}

std::vector<NamedFile> ScenarioCommandFiles(const cli::CommandLine& line, Streams io) {
    std::vector<NamedFile> files{StandardOutput(io)};
    for (const std::string& file : line.All(ScenarioOption::File)) {
        files.push_back({"--scenario", file, false});
    }
    return files;
}

cli::OptionResult ReadScenarioCommand(const std::vector<std::string>& args,
                                      std::span<const cli::Option> own,
                                      ScenarioCommandLine& scenarioLine, std::string& error) {
    // Stored in the result before parsing, because the parsed options point into this table. It
    // must stay unchanged for as long as `Line` is used.
    scenarioLine.Options = Joined(ScenarioOptions(), own);
    const cli::OptionResult read =
        ReadCommandLine(args, scenarioLine.Options, scenarioLine.Line, error);
    // Help leaves here, before a scenario file is opened, so a missing file cannot keep the help
    // from showing.
    if (read != cli::OptionResult::Run) return read;
    ScenarioSettings overrides;
    std::vector<std::string> files;
    if (!TakeScenarioOptions(scenarioLine.Line, overrides, files, error) ||
        !LoadScenarios(files, overrides, scenarioLine.Settings, error)) {
        return cli::OptionResult::Error;
    }
    return cli::OptionResult::Run;
}

int AnswerReading(cli::OptionResult result, const char* command, std::string (*help)(),
                  const std::vector<std::string>& notes, const std::string& error, Streams io) {
    // Printed ahead of the switch, so the notes appear whether the command runs, shows help or
    // fails.
    for (const std::string& note : notes)
        std::fprintf(io.err, "korvelan-batch: %s\n", note.c_str());
    switch (result) {
        case cli::OptionResult::Run:
            // Not an exit status, so the caller can tell "go on" from 0, a finished help.
            return -1;
        case cli::OptionResult::Help:
        case cli::OptionResult::Version:
            std::fputs(help().c_str(), io.out);
            return FinishOutput(io);
        case cli::OptionResult::Error:
            break;
    }
    return UsageError(io.err, command, error);
}

std::string ShortestNumber(double value) {
    char text[32];
    // Without a precision, to_chars picks the shortest text that reads back exactly. It writes no
    // terminating null, hence the string built up to `end`; 32 bytes suffice, as the longest such
    // text of a double has 24 characters.
    const auto [end, failed] = std::to_chars(text, text + sizeof text, value);
    return failed == std::errc() ? std::string(text, end) : std::string("nan");
}

std::string CurvePointLines(const sampling::CurvePoints& points, bool wholeItems) {
    const struct {
        const char* Label;
        const std::optional<double>& P;
    } lines[] = {{"P at PA = 0.95 (the AQL point)", points.P95},
                 {"P at PA = 0.50 (indifference)", points.P50},
                 {"P at PA = 0.10 (the LTPD point)", points.P10}};
    std::string out;
    for (const auto& line : lines) {
        if (line.P) {
            Append(out, "%-32s %.10f\n", line.Label, *line.P);
        } else {
            Append(out, "%-32s none: PA stays above it up to P = 1\n", line.Label);
        }
    }
    if (wholeItems) out += "(hypergeometric: the first D / N at which PA is at most each value)\n";
    return out;
}

}  // namespace batch
