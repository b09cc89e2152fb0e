// korvelan-batch: KorVelan's scenarios, plans and operating characteristics
// from the command line, on the same engine and report writer as the
// interactive program.
#include <string>
#include <vector>

#include "batch/commands.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return batch::BatchMain(args, KORVELAN_VERSION);
}
