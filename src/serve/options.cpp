#include "serve/options.h"

#include <fstream>

#include "cli/numbers.h"
#include "cli/options.h"

namespace serve {
namespace {

enum OptionId {
    kListen,
    kData,
    kDataLimit,
    kMaxSessions,
    kIdleMinutes,
    kTokenFile,
    kWebDir,
    kHelp,
    kVersion
};

// clang-format off
constexpr cli::Option kOptions[] = {
    {.Name = "listen", .Value = "ADDR:PORT",
     .Help = "where to take connections (default 127.0.0.1:8080;\n"
             "0.0.0.0:8080 for a classroom, [::]:8080 for IPv6)",
     .Id = kListen},
    {.Name = "data", .Value = "DIR",
     .Help = "the sessions' directories go under DIR (default\n"
             "./korvelan-sessions, made when missing)",
     .Id = kData},
    {.Name = "data-limit", .Value = "MB",
     .Help = "at most MB megabytes under DIR, every session\n"
             "together (default 8192); when they are used, no\n"
             "new session starts and nothing more is printed",
     .Id = kDataLimit},
    {.Name = "max-sessions", .Value = "N",
     .Help = "at most N sessions at once (default 64); more get\n"
             "the page \"the class is full\"",
     .Id = kMaxSessions},
    {.Name = "idle-minutes", .Value = "M",
     .Help = "end a session after M minutes without a key\n"
             "(default 30); its files stay",
     .Id = kIdleMinutes},
    {.Name = "token-file", .Value = "FILE",
     .Help = "every new session asks for the token in FILE's\n"
             "first line",
     .Id = kTokenFile},
    {.Name = "web", .Value = "DIR",
     .Help = "the page's files (default: those installed with\n"
             "the server)",
     .Id = kWebDir},
    {.Name = "help", .Short = 'h', .Help = "show this help and exit", .Id = kHelp},
    {.Name = "version", .Help = "show the version and exit", .Id = kVersion},
};
// clang-format on

bool ReadListen(const std::string& text, ServerOptions& options) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string address = text.substr(0, colon);
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
        address = address.substr(1, address.size() - 2);
    long port = 0;
    if (address.empty() || !cli::ParseWhole(text.substr(colon + 1), 0, 65535, port)) return false;
    options.ListenAddress = address;
    options.Port = static_cast<unsigned short>(port);
    return true;
}

bool ReadToken(const std::string& path, std::string& token, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "--token-file: cannot read '" + path + "'";
        return false;
    }
    std::getline(in, token);
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t' || token.back() == '\r'))
        token.pop_back();
    token.erase(0, token.find_first_not_of(" \t"));
    if (token.empty()) {
        error = "--token-file: the first line of '" + path + "' holds no token";
        return false;
    }
    return true;
}

}  // namespace

OptionResult ParseServeOptions(const std::vector<std::string>& args, ServerOptions& options,
                               std::string& error) {
    cli::CommandLine line;
    if (!cli::Parse(args, kOptions, line, error) || !cli::NoOperands(line, error))
        return OptionResult::Error;
    for (const cli::Given& given : line.Options) {
        const std::string& value = given.Value;
        long number = 0;
        switch (static_cast<OptionId>(given.Spec->Id)) {
            case kHelp:
                return OptionResult::Help;
            case kVersion:
                return OptionResult::Version;
            case kListen:
                if (!ReadListen(value, options)) {
                    error = "--listen takes ADDR:PORT (127.0.0.1:8080), not '" + value + "'";
                    return OptionResult::Error;
                }
                break;
            case kData:
                if (value.empty()) {
                    error = "--data needs a directory";
                    return OptionResult::Error;
                }
                options.DataDir = value;
                break;
            case kDataLimit:
                if (!cli::ParseWhole(value, 1, 100000000, number)) {
                    error = "--data-limit takes megabytes from 1 to 100000000, not '" + value + "'";
                    return OptionResult::Error;
                }
                options.DataLimitBytes = static_cast<uint64_t>(number) << 20;
                break;
            case kMaxSessions:
                if (!cli::ParseWhole(value, 1, 4096, number)) {
                    error = "--max-sessions takes a number from 1 to 4096, not '" + value + "'";
                    return OptionResult::Error;
                }
                options.MaxSessions = static_cast<int>(number);
                break;
            case kIdleMinutes:
                if (!cli::ParseWhole(value, 1, 1440, number)) {
                    error = "--idle-minutes takes a number from 1 to 1440, not '" + value + "'";
                    return OptionResult::Error;
                }
                options.IdleMinutes = static_cast<int>(number);
                break;
            case kTokenFile:
                if (!ReadToken(value, options.Token, error)) return OptionResult::Error;
                break;
            case kWebDir:
                if (value.empty()) {
                    error = "--web needs a directory";
                    return OptionResult::Error;
                }
                options.WebDir = value;
                break;
        }
    }
    return OptionResult::Run;
}

std::string HelpText() {
    return "Usage: korvelan-serve [OPTION]...\n"
           "KorVelan for a classroom: every browser that opens the server's address gets\n"
           "its own session of the program, exactly as korvelan runs it in a terminal,\n"
           "with its report, screenshots and printed pages to download.\n"
           "\n" +
           cli::HelpLines(kOptions, 25) +
           "\n"
           "Each session runs as its own process, confined to its directory under --data,\n"
           "with limits on memory, processor time and space.  SIGTERM or SIGINT ends\n"
           "every session as SIGTERM ends korvelan (reports written whole), then the\n"
           "server ends by that signal.\n"
           "\n"
           "Exit status: 1 when the server cannot start, 2 for a wrong command line;\n"
           "after SIGTERM, SIGINT or SIGHUP it ends by that signal (128 + its number in\n"
           "a shell: 143 after SIGTERM).\n";
}

}  // namespace serve
