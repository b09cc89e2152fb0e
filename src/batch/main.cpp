// korvelan-batch: KorVelan's scenarios, plans and operating characteristics
// from the command line, on the same engine and report writer as the
// interactive program.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "batch/commands.h"

namespace {

// A standard stream the caller closed would be the first descriptor an
// output file gets, and the table on stdout would then be written into the
// report or the CSV file.  Hold each closed one with /dev/null opened the
// wrong way round, so that using it still fails as a closed stream does.
void HoldClosedStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        const int held = open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
        if (held >= 0 && held != fd) close(held);
    }
}

}  // namespace

int main(int argc, char** argv) {
    HoldClosedStandardStreams();
    const std::vector<std::string> args(argv + 1, argv + argc);
    return batch::BatchMain(args, KORVELAN_VERSION);
}
