// korvelan-print: the virtual printer. Reads what the program sent to LPT1
// and writes each printed page as a picture or a PDF page.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "cli/printable.h"
#include "host/confine.h"
#include "vprint/output.h"
#include "vprint/printer.h"

#ifndef KORVELAN_VERSION
// Used when the build defines no version, so that --version still has something to print.
#define KORVELAN_VERSION "0"
#endif

namespace {

constexpr const char* kName = "korvelan-print";

// Each value ties a row of kOptions to its case in main(): the parser hands back the row, and
// main() switches on its Id.
enum OptionId { kOutput, kPrinter, kTitle, kConfine, kHelp, kVersion };

// clang-format off
constexpr cli::Option kOptions[] = {
    {.Name = "output", .Short = 'o', .Value = "NAME",
     .Help = "NAME.pdf: one PDF document, every page at its paper\n"
             "size; otherwise pictures NAME-1.png, NAME-2.png, ...\n"
             "(default: FILE without its extension, or \"page\")",
     .Id = kOutput},
    {.Name = "printer", .Short = 'p', .Value = "FAMILY",
     .Help = "epson, ibm, pcl or auto (default: auto, which reads\n"
             "each job in its own language: PCL from ESC E, ESC *\n"
             "or ESC &, Epson from ESC A or ESC 2 at the top of a page)",
     .Id = kPrinter},
    {.Name = "title", .Short = 't', .Value = "TEXT",
     .Help = "the PDF document's title (default: the name of\n"
             "FILE, or \"standard input\")",
     .Id = kTitle},
    {.Name = "confine",
     .Help = "before reading, shut itself inside the current\n"
             "directory for good (the classroom server asks for it)",
     .Id = kConfine},
    {.Name = "help", .Short = 'h', .Help = "show this help and exit", .Id = kHelp},
    {.Name = "version", .Help = "show the version and exit", .Id = kVersion},
};
// clang-format on

void Usage(FILE* out) {
    // The help takes the page limit from a default Limits, so the number it shows follows the one
    // declared there.
    const vprint::Limits limits;
    std::fprintf(out,
                 "Usage: %s [OPTION]... [FILE]\n"
                 "Print a printer byte stream (FILE, or - or nothing for standard input) on\n"
                 "virtual paper: every page becomes a picture.\n"
                 "\n"
                 "%s"
                 "\n"
                 "At most %d pages are written; the pages after them are read and dropped.\n"
                 "Each file appears only once it is complete.\n"
                 "\n"
                 "Exit status: 0 when every page was written; 1 when pages were lost (past the\n"
                 "page limit, a stream that ends inside a command, no page at all), the input\n"
                 "could not be read or an output could not be written; 2 for a wrong command\n"
                 "line, or an output that is the input.\n",
                 kName, cli::HelpLines(kOptions, 25).c_str(), limits.MaxPages);
}

// Returns the exit status, so that a caller can write `return UsageError(...)`. The two texts are
// joined as they are: a message that takes a detail ends in ": ", and one without passes "".
int UsageError(const char* message, const char* detail) {
    std::fprintf(stderr, "%s: %s%s\n", kName, message, detail);
    std::fprintf(stderr, "Try '%s --help' for more information.\n", kName);
    return 2;
}

// Ends the text that --help or --version wrote: 0, or 1 when standard
// output did not take it.
int FinishStandardOutput() {
    // Standard output is buffered, so a full disk may show only at the flush; ferror() also
    // catches a write that failed earlier.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", kName, std::strerror(errno));
    return 1;
}

// The file behind an open descriptor, to tell an output that would
// overwrite the input.
struct FileId {
    // Stays false for a pipe, a terminal or a failed fstat(); IsInput() then answers false for
    // every path, since no output can overwrite such an input.
    bool Known = false;
    dev_t Device = 0;
    ino_t Inode = 0;
};

FileId IdOf(int fd) {
    struct stat info {};
    // Only a regular file gets an identity. /dev/null as both input and output, for one, is not
    // refused.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return {};
    return {true, info.st_dev, info.st_ino};
}

// True when `path` exists and is the file `input`.
bool IsInput(const std::string& path, const FileId& input) {
    // stat() follows links, so a symbolic link, a hard link or another spelling of the input's
    // path is recognised too. Both numbers are compared because an inode number is unique only
    // within its device. A path that does not exist yet is never the input.
    struct stat info {};
    return input.Known && stat(path.c_str(), &info) == 0 && info.st_dev == input.Device &&
           info.st_ino == input.Inode;
}

// Folds the ASCII capitals of `text` only, so `end` must be given in lower case: "A.PDF" ends with
// ".pdf", but nothing ends with ".PDF".
bool EndsWith(std::string_view text, std::string_view end) {
    if (text.size() < end.size()) return false;
    for (size_t i = 0; i < end.size(); ++i) {
        char c = text[text.size() - end.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != end[i]) return false;
    }
    return true;
}

// lpt1.prn -> lpt1; dir/x.prn -> x; standard input -> page.
std::string DefaultOutput(const std::string& input) {
    if (input == "-") return "page";
    // Without a slash find_last_of() gives npos, and npos + 1 wraps to 0, which keeps the whole
    // name.
    std::string base = input.substr(input.find_last_of('/') + 1);
    const size_t dot = base.find_last_of('.');
    // Only the last extension goes: a.b.prn becomes a.b. A dot in first place is part of the name,
    // so .prn stays .prn.
    if (dot != std::string::npos && dot > 0) base.resize(dot);
    // A path that ends in a slash leaves nothing to name the output after.
    return base.empty() ? "page" : base;
}

}  // namespace

int main(int argc, char** argv) {
    cli::CommandLine line;
    std::string error;
    if (!cli::Parse(std::vector<std::string>(argv + 1, argv + argc), kOptions, line, error)) {
        return UsageError(error.c_str(), "");
    }
    std::string output;
    vprint::Family family = vprint::Family::kAuto;
    bool confine = false;
    std::optional<std::string> title;
    // Options are applied in turn, so of two values for the same option the later one in the list
    // holds.
    for (const cli::Given& given : line.Options) {
        switch (static_cast<OptionId>(given.Spec->Id)) {
            case kOutput:
                // An empty `output` means "not given" further down and would silently be replaced
                // by the default name.
                if (given.Value.empty()) return UsageError("empty output name", "");
                output = given.Value;
                break;
            case kPrinter:
                if (!vprint::ParseFamily(given.Value.c_str(), &family)) {
                    return UsageError("unknown printer family (epson, ibm, pcl or auto): ",
                                      cli::Printable(given.Value).c_str());
                }
                break;
            case kTitle:
                // Kept as an optional so that an empty title asked for on purpose differs from no
                // title, which falls back to the input's name.
                title = given.Value;
                break;
            case kConfine:
                confine = true;
                break;
            case kHelp:
                Usage(stdout);
                return FinishStandardOutput();
            case kVersion:
                std::printf("%s %s\n", kName, KORVELAN_VERSION);
                return FinishStandardOutput();
        }
    }
    if (line.Operands.size() > 1) {
        return UsageError("more than one input file: ", cli::Printable(line.Operands[1]).c_str());
    }
    const std::string input = line.Operands.empty() ? "-" : line.Operands[0];

    // From here on only the current directory (and the descriptors
    // already open) can be reached, whatever the stream does to us.
    if (host::ConfineFailure failure; confine && !host::ConfineToCurrentDirectory(failure)) {
        std::fprintf(stderr, "%s: %s\n", kName, failure.Describe().c_str());
        return 1;
    }
    // Descriptor 0 is standard input, which is read when no file is named and is left open at the
    // end.
    int fd = 0;
    if (input != "-") {
        // With --confine this open comes after the confinement, so FILE itself must be within
        // reach from the current directory.
        fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            std::fprintf(stderr, "%s: %s: %s\n", kName, input.c_str(), std::strerror(errno));
            return 1;
        }
    }
    // A full disk or a file size limit makes a write fail, and we say so.
    std::signal(SIGXFSZ, SIG_IGN);
    // Taken from the descriptor and not from the name, so an input redirected from a file is known
    // as well: `korvelan-print -o a.pdf < a.pdf` is refused.
    const FileId inputId = IdOf(fd);
    const std::string inputName = input == "-" ? "standard input" : input;
    if (output.empty()) output = DefaultOutput(input);
    // The document's information holds UTF-8 text: bytes that are not
    // (a file name in another encoding) are written as \xNN, as a message
    // would show them.
    const std::string documentTitle = cli::Printable(title.value_or(inputName));
    // The ending of the name alone chooses the format: out.pdf makes a document, anything else
    // makes pictures.
    const bool pdf = EndsWith(output, ".pdf");
    // The page number goes before the extension, so scan.png must become scan before scan-1.png
    // can be built from it.
    if (EndsWith(output, ".png")) output.resize(output.size() - 4);
    // The sink can only answer false, so this flag tells main() to exit with 2. The message has
    // been printed by then and `error` stays empty.
    bool overwritesInput = false;
    const auto refuseInput = [&](const std::string& path) {
        if (!IsInput(path, inputId)) return false;
        std::fprintf(stderr, "%s: the output %s is the input %s\n", kName, path.c_str(),
                     inputName.c_str());
        overwritesInput = true;
        return true;
    };
    // The document's name is known now, so it is checked before anything is read. Picture names
    // depend on the page number and are checked one by one in the sink.
    if (pdf && refuseInput(output)) return 2;

    vprint::PdfWriter document;
    // The document is opened at its first page, so a stream that prints nothing creates no file.
    bool documentOpen = false;
    int number = 0;
    // Takes each page from ReadPrinterStream(). On false either `error` holds the reason or
    // overwritesInput is set.
    const auto sink = [&](vprint::Page&& page) {
        ++number;
        // The count is only reported; the page is written once whatever it says.
        if (page.Copies != 1) {
            std::fprintf(stderr, "%s: page %d: %d copies\n", kName, number, page.Copies);
        }
        if (pdf) {
            if (!documentOpen) {
                if (!document.Open(output, documentTitle, &error)) return false;
                documentOpen = true;
            }
            return document.AddPage(page, &error);
        }
        const std::string path = output + "-" + std::to_string(number) + ".png";
        if (refuseInput(path)) return false;
        // Written under a temporary name and renamed when complete.
        return vprint::WritePng(page, path, &error);
    };
    vprint::FdSource source(fd);
    // `source` and the variables the sink captured are used during this call and read after it, so
    // they have to outlive it.
    const vprint::ReadSummary summary = vprint::ReadPrinterStream(source, family, sink);
    if (fd != 0) ::close(fd);
    if (overwritesInput) return 2;
    // After a failed page the document is not closed: the destructor of `document` then removes
    // the temporary file, and no partial PDF takes the final name. Close() can itself set `error`,
    // which is why the test for it comes next.
    if (error.empty() && documentOpen) document.Close(&error);
    if (!error.empty()) {
        std::fprintf(stderr, "%s: %s\n", kName, error.c_str());
        return 1;
    }
    // Checked after the document is closed, so pages handed over before a read error are kept
    // although the exit status is 1.
    if (source.Failed()) {
        std::fprintf(stderr, "%s: %s: %s\n", kName, inputName.c_str(),
                     std::strerror(source.Error()));
        return 1;
    }
    // Skipped bytes are only reported and leave the exit status alone. The temporary string built
    // for the printer's name lives until fprintf() returns, so its c_str() holds for the call.
    if (summary.SkippedBytes > 0) {
        std::fprintf(stderr, "%s: skipped %llu byte%s unknown to the %s\n", kName,
                     static_cast<unsigned long long>(summary.SkippedBytes),
                     summary.SkippedBytes == 1 ? "" : "s",
                     summary.MixedJobs
                         ? "printers of its jobs"
                         : (std::string(vprint::FamilyName(summary.Used)) + " printer").c_str());
    }
    // Each of these lost pages, or a part of one.
    int status = 0;
    if (summary.Truncated) {
        std::fprintf(stderr, "%s: the stream ends inside a command; its last page ends there\n",
                     kName);
        status = 1;
    }
    // The exit status tells a script that output is incomplete even though the files that were
    // written are whole.
    if (summary.DroppedPages > 0) {
        std::fprintf(stderr, "%s: only the first %d pages written, %llu more dropped\n", kName,
                     summary.Pages, static_cast<unsigned long long>(summary.DroppedPages));
        status = 1;
    }
    if (summary.Pages == 0) {
        std::fprintf(stderr, "%s: no pages printed, nothing written\n", kName);
        status = 1;
    }
    return status;
}
