// korvelan: the emulated PC with the program on it, shown in this terminal
// or driven headless by a key script.
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "frontend/program.h"
#include "host/headless.h"
#include "host/lifecycle.h"
#include "host/options.h"
#include "host/terminal.h"
#include "platform/machine.h"
#include "platform/rom_fonts.h"

namespace {

constexpr int kUsageError = 2;

int RunHeadless(host::HostOptions& options) {
    platform::ScopedMachine pc;
    host::HeadlessHost headless(pc.machine(), std::move(options.script), options.screenTextFile);
    pc->SetHost(&headless);
    host::lifecycle::SetFinisher([&headless] { headless.Finish(); });
    const int status = frontend::ProgramMain();
    host::lifecycle::RunFinisher();
    host::lifecycle::SetFinisher(nullptr);
    pc->SetHost(nullptr);
    return status;
}

int RunInTerminal() {
    platform::ScopedMachine pc;
    host::TerminalHost terminal(pc.machine());
    std::string error;
    if (!terminal.Start(error)) {
        std::fprintf(stderr, "korvelan: %s\n", error.c_str());
        return kUsageError;
    }
    pc->SetHost(&terminal);
    host::lifecycle::SetFinisher([&terminal] { terminal.Finish(); });
    const int status = frontend::ProgramMain();
    // Ends full-screen mode and prints the exit reminder on the plain
    // terminal.
    host::lifecycle::RunFinisher();
    host::lifecycle::SetFinisher(nullptr);
    pc->SetHost(nullptr);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    const std::vector<std::string> args(argv + 1, argv + argc);
    host::HostOptions options;
    std::string error;
    switch (host::ParseHostOptions(args, options, error)) {
        case host::OptionResult::Help:
            std::fputs(host::HelpText().c_str(), stdout);
            return 0;
        case host::OptionResult::Version:
            std::printf("korvelan %s\n", KORVELAN_VERSION);
            return 0;
        case host::OptionResult::Error:
            std::fprintf(stderr, "korvelan: %s\nTry 'korvelan --help' for more information.\n",
                         error.c_str());
            return kUsageError;
        case host::OptionResult::Run:
            break;
    }
    host::lifecycle::InstallSignalHandlers();
    // Without the console fonts graphics text comes out as boxes: say once
    // which package brings them.
    if (const std::string warning = platform::LoadRomFonts(); !warning.empty()) {
        std::fprintf(stderr, "korvelan: %s\n", warning.c_str());
    }
    return options.headless ? RunHeadless(options) : RunInTerminal();
}
