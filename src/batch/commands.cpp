/*
 * Picks the subcommand from the first argument and passes it the remaining ones, returning its
 * exit status. Help and version are answered here on standard output and end in FinishOutput(), so
 * a failed write still gives status 1. Anything unrecognised becomes a usage error with no command
 * name, which points to the general help.
 */
#include "batch/commands.h"

#include "batch/command_support.h"

namespace batch {

std::string MainHelp() {
    return "Usage: korvelan-batch COMMAND [OPTIONS]\n"
           "Runs KorVelan sampling scenarios without the dialogue.\n\n"
           "Commands:\n"
           "  run    simulate scenarios as the S command does; report, CSV, JSON\n"
           "  plan   find the cheapest single sampling plan (n, c) for a scenario\n"
           "  oc     the operating characteristic of a plan: PA, AOQ, ATI, ASN, the AOQL\n"
           "  design a plan from requirements: two-point (AQL, RQL), Dodge-Romig LTPD or AOQL\n\n"
           "  korvelan-batch COMMAND --help   the options of a command\n"
           "  korvelan-batch --version\n\n"
           "Exit status: 0 done, 1 an output could not be written (or no plan meets a\n"
           "design), 2 usage error.\n";
}

int BatchMain(const std::vector<std::string>& args, const char* version, Streams io) {
    // This must come first: args[0] and begin() + 1 below need at least one argument.
    if (args.empty()) return UsageError(io.err, "", "missing command: run, plan, oc or design");
    const std::string& command = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (command == "-h" || command == "--help" || command == "help") {
        std::fputs(MainHelp().c_str(), io.out);
        return FinishOutput(io);
    }
    if (command == "--version") {
        std::fprintf(io.out, "korvelan-batch %s\n", version);
        return FinishOutput(io);
    }
    if (command == "run") return RunCommand(rest, io);
    if (command == "plan") return PlanCommand(rest, io);
    if (command == "oc") return OcCommand(rest, io);
    if (command == "design") return DesignCommand(rest, io);
    // The known flags were handled above, so `korvelan-batch --seed 5 run` ends here with a hint
    // about the order. An empty argument skips this test and is reported as an unknown command.
    if (!command.empty() && command[0] == '-') {
        return UsageError(io.err, "", "unknown option " + command + " (the command comes first)");
    }
    return UsageError(io.err, "", "unknown command '" + command + "'");
}

}  // namespace batch
