/*
 * Turns the result of a platform file read into plain success or one finished error sentence,
 * using SizeText to word the size limit.
 */
#include "cli/input_file.h"

#include <cstring>

#include "cli/printable.h"
#include "platform/host_files.h"

namespace cli {

std::string SizeText(size_t bytes) {
    constexpr size_t kKiB = 1024, kMiB = kKiB * kKiB;
    // Only whole multiples get a unit, so 1536 stays "1536 bytes". MiB is tested first because its
    // multiples are also whole KiB.
    if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
    return std::to_string(bytes) + " bytes";
}

bool ReadInputFile(const std::string& what, const std::string& path, size_t limit,
                   std::string& text, std::string& error) {
    const platform::ReadResult read = platform::ReadRegularFile(path, limit, text);
    std::string why;
    switch (read.Failure) {
        case platform::ReadFailure::None:
            return true;
        case platform::ReadFailure::Unreadable:
            why = std::strerror(read.Error);
            break;
        case platform::ReadFailure::Directory:
            why = "it is a directory";
            break;
        case platform::ReadFailure::NotRegular:
            why = "it is not a regular file";
            break;
        case platform::ReadFailure::TooLarge:
            why = "it is larger than " + SizeText(limit);
            break;
    }
    // Success has already returned, so a reason is set by now. The path is user input, hence
    // Printable.
    error = "cannot read the " + what + " '" + Printable(path) + "': " + why;
    return false;
}

}  // namespace cli
