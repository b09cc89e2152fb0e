/*
 * Holds the table of subcommands and sends a command line to one of them. BatchMain takes the
 * first argument as the name, answers help and version itself, and hands the remaining arguments
 * to the matching entry, whose result becomes the exit status. The main help and the message for a
 * missing command are built from the same table, so a new entry shows up in both.
 */
#include "batch/commands.h"

#include "batch/command_support.h"
#include "batch/design_command.h"
#include "batch/oc_command.h"
#include "batch/plan_command.h"
#include "batch/posterior_command.h"
#include "batch/run_command.h"
#include "batch/variables_command.h"

namespace batch {

namespace {

const Command kCommands[] = {
    {"run", "simulate scenarios as the S command does; report, CSV, JSON", RunCommand, RunHelp,
     RunOptions},
    {"plan", "find the cheapest single sampling plan (n, c) for a scenario", PlanCommand, PlanHelp,
     PlanOptions},
    {"oc", "the operating characteristic of a plan: PA, AOQ, ATI, ASN, the AOQL", OcCommand, OcHelp,
     OcOptions},
    {"design", "a plan from requirements: two-point (AQL, RQL), Dodge-Romig LTPD or AOQL",
     DesignCommand, DesignHelp, DesignOptions},
    {"decide", "accept or reject a lot from its measurements (variables plan)", DecideCommand,
     DecideHelp, DecideOptions},
    {"posterior", "a lot's P and its uninspected items given a beta prior and a sample",
     PosteriorCommand, PosteriorHelp, PosteriorOptions},
};

// "run, plan, oc or design".
std::string CommandNames() {
    std::string names;
    const std::span<const Command> all = Commands();
    for (size_t k = 0; k < all.size(); ++k) {
        // The separator goes before each name but the first, and the last gets " or ": three names
        // a, b and c give "a, b or c". Testing for the first name first keeps a lone name free of
        // " or ".
        names += k == 0 ? "" : k + 1 == all.size() ? " or " : ", ";
        names += all[k].Name;
    }
    return names;
}

}  // namespace

std::span<const Command> Commands() {
    return kCommands;
}

std::string MainHelp() {
    std::string list;
    // Names are padded to nine columns, the length of "posterior"; a longer one would push its
    // summary out of line.
    for (const Command& command : Commands())
        Append(list, "  %-9s %s\n", command.Name, command.Summary);
    return "Usage: korvelan-batch COMMAND [OPTIONS]\n"
           "Runs KorVelan sampling scenarios without the dialogue.\n\n"
           "Commands:\n" +
           list +
           "\n"
           "  korvelan-batch COMMAND --help   the options of a command\n"
           "  korvelan-batch --version\n\n"
           "Exit status: 0 done, 1 an output could not be written (or no plan meets a\n"
           "design), 2 usage error.\n";
}

int BatchMain(const std::vector<std::string>& args, const char* version, Streams io) {
    if (args.empty()) return UsageError(io.err, "", "missing command: " + CommandNames());
    const std::string& name = args[0];
    // Relies on the return above, since begin() + 1 is not valid for an empty vector.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    // Only the first argument is tested here; in "run --help" the option goes to the command.
    if (name == "-h" || name == "--help" || name == "help") {
        std::fputs(MainHelp().c_str(), io.out);
        return FinishOutput(io);
    }
    if (name == "--version") {
        std::fprintf(io.out, "korvelan-batch %s\n", version);
        return FinishOutput(io);
    }
    for (const Command& command : Commands()) {
        if (name == command.Name) return command.Run(rest, io);
    }
    // The test for an empty name guards the index; an empty argument ends up as an unknown
    // command.
    if (!name.empty() && name[0] == '-') {
        return UsageError(io.err, "", "unknown option " + name + " (the command comes first)");
    }
    return UsageError(io.err, "", "unknown command '" + name + "'");
}

}  // namespace batch
