// korvelan: the emulated PC with the program on it, shown in this terminal
// or driven headless by a key script.
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frontend/observer.h"
#include "frontend/program.h"
#include "frontend/report.h"
#include "host/headless/headless_host.h"
#include "host/lifecycle.h"
#include "host/options.h"
#include "host/presenter.h"
#include "host/printer_target.h"
#include "host/terminal/terminal_host.h"
#include "host/web/web_presenter.h"
#include "platform/machine.h"
#include "platform/rom_fonts.h"

namespace {

using cli::kOutputFailed;
using cli::kUsageError;

// The program on `pc` with `host` in front of it.
int RunProgram(platform::Machine& pc, host::Presenter& host, host::Lpt1Target& printer) {
    pc.SetHost(&host);
    pc.SetPrinterTarget(&printer);
    // A stalled printer still lets Esc stop the dump.
    printer.SetStallCheck(host.InputDescriptor(), [&pc, &host](host::StallStop stop) {
        host.Poll();
        return stop == host::StallStop::kAnyKey ? pc.KeyWaiting() : host::EscWaiting(pc.Keys());
    });
    host::lifecycle::SetFinisher([&host, &printer] {
        host.Finish();
        // On the plain terminal, after the exit reminder.
        for (const std::string& failure : host.FileFailures())
            std::fprintf(stderr, "korvelan: %s\n", failure.c_str());
        printer.Close();
        std::fputs(printer.ExitReport("korvelan").c_str(), stderr);
        // An incomplete report the exit sequence did not get to mention, or
        // mentioned where it could not be read; or no report file at all.
        const std::string note = frontend::ReportFailureNote(host.ConsoleOutputFailed());
        if (!note.empty()) std::fprintf(stderr, "korvelan: %s", note.c_str());
    });
    int status = frontend::ProgramMain();
    host::lifecycle::RunFinisher();
    host::lifecycle::SetFinisher(nullptr);
    printer.SetStallCheck(-1, nullptr);
    pc.SetHost(nullptr);
    pc.SetPrinterTarget(nullptr);
    if (status == 0 && host.OutputFailed()) status = kOutputFailed;
    return status;
}

// The presenter the options ask for: a browser through korvelan-serve,
// headless with a key script, or this terminal.  `observer`: the one that
// hears the program's news (the browser's), or null.
std::unique_ptr<host::Presenter> MakePresenter(platform::Machine& pc, host::HostOptions& options,
                                               frontend::ProgramObserver*& observer) {
    observer = nullptr;
    if (options.WebFd >= 0) {
        auto web = std::make_unique<host::WebHost>(pc, options.WebFd, options.Lpt1);
        observer = web.get();
        return web;
    }
    if (options.Headless)
        return std::make_unique<host::HeadlessHost>(pc, std::move(options.Script),
                                                    options.ScreenTextFile);
    return std::make_unique<host::TerminalHost>(pc, options.Graphics);
}

}  // namespace

int main(int argc, char** argv) {
    // The terminal's character set comes from the user's locale; numbers do
    // not: the report and the screens always write a full stop as the
    // decimal point, whatever the locale (a comma would change the report).
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    const std::vector<std::string> args(argv + 1, argv + argc);
    host::HostOptions options;
    std::string error;
    if (const int status = cli::Answer(host::ParseHostOptions(args, options, error),
                                       {"korvelan", KORVELAN_VERSION, host::HelpText()}, error);
        status >= 0)
        return status;
    for (const std::string& note : options.DefaultsNotes)
        std::fprintf(stderr, "korvelan: --defaults %s\n", note.c_str());
    frontend::SetStartingScenario(options.Defaults);
    host::lifecycle::InstallSignalHandlers();
    // Without the console fonts graphics text comes out as boxes: say once
    // which package brings them.
    if (const std::string warning = platform::LoadRomFonts(); !warning.empty()) {
        std::fprintf(stderr, "korvelan: %s\n", warning.c_str());
    }
    // In a browser the session's directory is all the program sees from
    // here on (the fonts are in).
    if (host::ConfineFailure failure;
        options.WebFd >= 0 && !host::ConfineToCurrentDirectory(failure)) {
        std::fprintf(stderr, "korvelan: %s\n", failure.Describe().c_str());
        host::SendWebFailure(options.WebFd, failure);
        return kOutputFailed;
    }
    platform::ScopedMachine pc;
    host::Lpt1Target printer(
        options.Lpt1, host::Lpt1Target::kStallTimeoutMs,
        options.Lpt1CloseWaitMs >= 0 ? options.Lpt1CloseWaitMs : host::Lpt1Target::kCloseWaitMs);
    frontend::ProgramObserver* observer = nullptr;
    const std::unique_ptr<host::Presenter> presenter = MakePresenter(pc.Get(), options, observer);
    presenter->SetChartDirectory(options.ScreenshotDir);
    if (!presenter->Start(error)) {
        std::fprintf(stderr, "korvelan: %s\n", error.c_str());
        return kUsageError;
    }
    // Finish ends the presenter's mode (full screen) and prints the exit
    // reminder where the person reads it.
    frontend::SetProgramObserver(observer);
    const int status = RunProgram(pc.Get(), *presenter, printer);
    frontend::SetProgramObserver(nullptr);
    return status;
}
