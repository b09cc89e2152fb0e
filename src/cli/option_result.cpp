/*
 * Turns the outcome of reading the options into output and an exit status. Help and version share
 * one path that ends by checking the stream, while a usage error goes to SayUsageError and returns
 * at once.
 */
#include "cli/option_result.h"

#include <cerrno>
#include <cstring>

#include "cli/printable.h"

namespace cli {

int Answer(OptionResult result, const ProgramText& program, const std::string& error,
           std::FILE* out, std::FILE* err) {
    switch (result) {
        case OptionResult::Run:
            return -1;
        case OptionResult::Error:
            SayUsageError(err, program.Name, program.Name, error);
            return kUsageError;
        case OptionResult::Help:
            std::fputs(program.Help.c_str(), out);
            break;
        case OptionResult::Version:
            std::fprintf(out, "%s %s\n", program.Name, program.Version);
            break;
    }
    // Output is buffered, so a full disk may show only at the flush; ferror also catches an
    // earlier write that failed.
    if (std::fflush(out) == 0 && std::ferror(out) == 0) return 0;
    std::fprintf(err, "%s: cannot write to standard output: %s\n", program.Name,
                 std::strerror(errno));
    return kOutputFailed;
}

void SayUsageError(std::FILE* err, const char* program, const std::string& helpFor,
                   const std::string& error) {
    std::fprintf(err, "%s: %s\nTry '%s --help' for more information.\n", program,
                 Printable(error).c_str(), helpFor.c_str());
}

}  // namespace cli
