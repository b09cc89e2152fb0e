/*
 * Turns the server's command line into a ServerOptions, with a table row and a switch case for
 * every option. The shared parser first checks the arguments against kOptions; ParseServeOptions
 * then walks what it found and passes the values through readers that check their form and range.
 * The secrets' files are read during this walk, so an unreadable or empty one stops the start with
 * a message. The first bad value ends the parse, and fields set before it stay set. The same table
 * also feeds the help text.
 */
#include "serve/options.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "cli/input_file.h"
#include "cli/numbers.h"
#include "cli/options.h"
#include "serve/teacher_access.h"

namespace serve {
namespace {

// Ties a row of kOptions to its case in ParseServeOptions, through the row's Id. A new option
// needs all three: a value here, a row and a case. The rows and cases name their value, so the
// order here need not match theirs.
enum OptionId {
    kListen,
    kHost,
    kData,
    kDataLimit,
    kMaxSessions,
    kIdleMinutes,
    kGoneMinutes,
    kUnclaimedSeconds,
    kCheckSeconds,
    kConnectionsPerAddress,
    kTokenFile,
    kTokenTries,
    kTeacherKeyFile,
    kKeepHours,
    kWebDir,
    kDesignWorkers,
    kDesignQueue,
    kDesignPerAddress,
    kSessionFiles,
    kDesignTimeLimit,
    kHelp,
    kVersion
};

// The token file: its first line is all that is read.
constexpr size_t kTokenLimit = 4096;
// How long a pipe given as the token file may take to say it.
constexpr auto kTokenWait = std::chrono::seconds(2);

// clang-format off
constexpr cli::Option kOptions[] = {
    {.Name = "listen", .Value = "ADDR:PORT",
     .Help = "where to take connections (default 127.0.0.1:8080;\n"
             "0.0.0.0:8080 for a classroom, [::]:8080 for IPv6)",
     .Id = kListen},
    {.Name = "host", .Value = "NAME",
     .Help = "answer requests for NAME too (a proxy's name;\n"
             "repeatable); the server's own addresses always",
     .Repeatable = true, .Id = kHost},
    {.Name = "data", .Value = "DIR",
     .Help = "the sessions' directories and the class store\n"
             "(class.sqlite) go under DIR (default\n"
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
    {.Name = "gone-minutes", .Value = "M",
     .Help = "end a session whose page has been closed for M\n"
             "minutes (default 5; 0: at the next check); a\n"
             "reload within that time takes it up again",
     .Id = kGoneMinutes},
    {.Name = "unclaimed-seconds", .Value = "S",
     .Help = "end a session no page connects to within S\n"
             "seconds (default 30)",
     .Id = kUnclaimedSeconds},
    {.Name = "check-seconds", .Value = "S",
     .Help = "look for ended pages, idle and unclaimed\n"
             "sessions every S seconds (default 10)",
     .Id = kCheckSeconds},
    {.Name = "connections-per-address", .Value = "N",
     .Help = "at most N connections from one address besides\n"
             "its pages (default 32; more behind a proxy)",
     .Id = kConnectionsPerAddress},
    {.Name = "token-file", .Value = "FILE",
     .Help = "every new session asks for the token in FILE's\n"
             "first line",
     .Id = kTokenFile},
    {.Name = "token-tries", .Value = "N",
     .Help = "at most N wrong tokens a minute from one address\n"
             "(default 10)",
     .Id = kTokenTries},
    {.Name = "teacher-key-file", .Value = "FILE",
     .Help = "the teacher's key is FILE's first line (at least 16\n"
             "characters) in place of a new one at each start",
     .Id = kTeacherKeyFile},
    {.Name = "keep-hours", .Value = "H",
     .Help = "a browser stays its trainee's (with their files)\n"
             "for H hours, across restarts (default 12)",
     .Id = kKeepHours},
    {.Name = "web", .Value = "DIR",
     .Help = "the page's files (default: those installed with\n"
             "the server)",
     .Id = kWebDir},
    {.Name = "design-workers", .Value = "N",
     .Help = "at most N plan designer computations at once\n"
             "(default 4; 0: no /design)",
     .Id = kDesignWorkers},
    {.Name = "design-queue", .Value = "N",
     .Help = "at most N more waiting for one (default 32)",
     .Id = kDesignQueue},
    {.Name = "design-per-address", .Value = "N",
     .Help = "at most N of them computing or waiting for one\n"
             "address (default 4; more behind a proxy)",
     .Id = kDesignPerAddress},
    // Left out of --help: a smaller bound lets a test fill a session's
    // directory without making hundreds of files.
    {.Name = "session-files", .Value = "N", .Id = kSessionFiles, .Internal = true},
    // Left out of --help: how long a designer computation may take (2000
    // ms), shorter in the tests of the limits, which wait it out.
    {.Name = "design-time-limit", .Value = "MS", .Id = kDesignTimeLimit, .Internal = true},
    {.Name = "help", .Short = 'h', .Help = "show this help and exit", .Id = kHelp},
    {.Name = "version", .Help = "show the version and exit", .Id = kVersion},
};
// clang-format on

bool ReadListen(const std::string& text, ServerOptions& options) {
    // The last colon splits the address from the port, because an IPv6 address has colons of its
    // own: "[::]:8080" gives "[::]" and "8080". No colon at all, or one at the very start as in
    // ":8080", is refused, since the address must be named.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string address = text.substr(0, colon);
    // The brackets only mark where an IPv6 address ends, so they are cut: "[::]" becomes "::". An
    // empty pair "[]" becomes an empty address, which the next test refuses.
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
        address = address.substr(1, address.size() - 2);
    long port = 0;
    // Port 0 passes; a socket bound to it gets a free port from the system. The upper bound of
    // 65535 is what lets the cast to unsigned short below keep the value.
    if (address.empty() || !cli::ParseWhole(text.substr(colon + 1), 0, 65535, port)) return false;
    // Written only after both parts have passed, so a refused value leaves the earlier address and
    // port as they were.
    options.ListenAddress = address;
    options.Port = static_cast<unsigned short>(port);
    return true;
}

// A pipe that is being written (`--token-file <(echo secret)`), read until
// its first line, its end or kTokenWait: a FIFO that nobody writes to
// fails after that time instead of hanging the server's start.
bool ReadPipe(int fd, std::string& text) {
    // One deadline for the whole read, not one for each wait, so a writer that sends a byte now
    // and then cannot stretch it. The steady clock keeps a change of the system's time out of it.
    const auto deadline = std::chrono::steady_clock::now() + kTokenWait;
    char buffer[512];
    // The size is tested before a read, not after, so the text can end past the limit by less than
    // one buffer: 4095 bytes and a full read of 512 make 4607.
    while (text.find('\n') == std::string::npos && text.size() < kTokenLimit) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // This also guards the poll below, where a negative timeout would mean waiting without
        // end. Less than a millisecond left counts as 0 and fails here.
        if (left.count() <= 0) return false;
        pollfd ready{fd, POLLIN, 0};
        const int n = poll(&ready, 1, static_cast<int>(left.count()));
        // A signal cut the wait short; the next round works out the time left afresh.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // poll also reports a writer that has closed its end, so this read may return 0 for the
        // end as well as bytes.
        const ssize_t got = read(fd, buffer, sizeof buffer);
        // The descriptor is non-blocking, so a read that finds nothing after all goes back to
        // waiting.
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (got < 0) return false;
        // The end of the pipe counts as the end of the line, so a secret written without a newline
        // is accepted. A pipe closed without a byte also gets through with an empty text, which
        // ReadToken then refuses.
        if (got == 0) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    return true;
}

// A secret's file, by its option ("--token-file"), what the file is called
// ("token file") and what its first line holds ("token").
struct SecretFile {
    // The option as typed, put in front of the messages so that the user sees which of the two
    // files is meant.
    const char* Option;
    const char* What;
    // Ends the message about an empty first line: "... holds no token" or "... holds no key".
    const char* Holds;
};
constexpr SecretFile kTokenSecret{"--token-file", "token file", "token"};
constexpr SecretFile kTeacherKeySecret{"--teacher-key-file", "teacher's key file", "key"};

// A secret file's contents: a regular file through the shared bounded
// reader, or a pipe.
bool ReadTokenSource(const SecretFile& secret, const std::string& path, std::string& text,
                     std::string& error) {
    const std::string option = secret.Option;
    const std::string what = secret.What;
    std::string why;
    // The shared reader gets the first try. Its reason for a failure is kept in `why`, because it
    // is still the best message when the path turns out not to be a pipe.
    if (cli::ReadInputFile(what, path, kTokenLimit, text, why)) return true;
    // O_NONBLOCK matters for a FIFO: a plain open for reading would block until somebody opens it
    // for writing, before ReadPipe's deadline could count. O_NOCTTY keeps a terminal given by
    // mistake from becoming the controlling one, and O_CLOEXEC keeps the descriptor out of
    // programs started later.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat info {};
    // False when the path could not be opened or examined; nothing is then known of its type, and
    // the reader's own reason is reported.
    const bool known = fd >= 0 && fstat(fd, &info) == 0;
    if (known && S_ISFIFO(info.st_mode)) {
        const bool done = ReadPipe(fd, text);
        // Closed before the result is looked at, so both ways out leave no descriptor open.
        close(fd);
        if (done) return true;
        // The 2 seconds are written out here and must be changed together with kTokenWait.
        error = option + ": nothing came from the pipe '" + path + "' within 2 seconds";
        return false;
    }
    if (fd >= 0) close(fd);
    // Only a device, a socket or the like gets this message. For a regular file or a directory the
    // shared reader has already said what was wrong.
    if (known && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
        error = option + ": '" + path + "' is neither a regular file nor a pipe";
    else
        error = option + ": " + why;
    return false;
}

// Reads the source whole, keeps its first line and cuts the blanks around it. The messages name
// the option and the path, never what was read.
bool ReadToken(const SecretFile& secret, const std::string& path, std::string& token,
               std::string& error) {
    std::string text;
    if (!ReadTokenSource(secret, path, text, error)) return false;
    // Without a newline find gives npos, and substr then takes the whole text.
    token = text.substr(0, text.find('\n'));
    // The carriage return is cut as well, so a file with CRLF line ends gives the same secret: "
    // abc \r\n" ends as "abc". Blanks inside the line stay.
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t' || token.back() == '\r'))
        token.pop_back();
    // A line of blanks only is empty by now; find_first_not_of then gives npos, and erasing up to
    // it from an empty string does nothing.
    token.erase(0, token.find_first_not_of(" \t"));
    if (token.empty()) {
        error = std::string(secret.Option) + ": the first line of '" + path + "' holds no " +
                secret.Holds;
        return false;
    }
    return true;
}

// A number option in [low, high] into `field`.
bool ReadBounded(const cli::Given& given, long low, long high, int& field, std::string& error) {
    // Parsed as a long and narrowed below, so callers must pass bounds that fit an int. `field`
    // keeps its value when the number is refused: 1441 for a range of 0 to 1440 only fills
    // `error`.
    long number = 0;
    if (!cli::ParseWhole(given.Value, low, high, number)) {
        error = given.Written + " takes a number from " + std::to_string(low) + " to " +
                std::to_string(high) + ", not '" + given.Value + "'";
        return false;
    }
    field = static_cast<int>(number);
    return true;
}

}  // namespace

// Sets only the fields whose options were given, so the defaults are whatever the caller's
// `options` holds on entry; an empty command line returns Run with nothing changed. After Error or
// Help some fields may already have been set.
OptionResult ParseServeOptions(const std::vector<std::string>& args, ServerOptions& options,
                               std::string& error) {
    cli::CommandLine line;
    // The operands are looked at only when the options parsed, so `error` holds the first
    // complaint.
    if (!cli::Parse(args, kOptions, line, error) || !cli::NoOperands(line, error))
        return OptionResult::Error;
    for (const cli::Given& given : line.Options) {
        const std::string& value = given.Value;
        // There is no default case: an Id added to the table without a case here would be taken
        // and have no effect.
        switch (static_cast<OptionId>(given.Spec->Id)) {
            case kHelp:
                // Returns at once, so the options after this one in the list are not looked at,
                // nor are their files read.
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
            case kHost: {
                // Split only to test its form. The text itself is stored, and each further --host
                // adds to the list.
                HostName host;
                if (!SplitHost(value, host)) {
                    error = "--host takes a host name, with or without :PORT, not '" + value + "'";
                    return OptionResult::Error;
                }
                options.Hosts.push_back(value);
                break;
            }
            case kDataLimit: {
                long megabytes = 0;
                if (!cli::ParseWhole(value, 1, 100000000, megabytes)) {
                    error = "--data-limit takes megabytes from 1 to 100000000, not '" + value + "'";
                    return OptionResult::Error;
                }
                // A shift by 20 multiplies by 1048576: 8192 megabytes become 8589934592 bytes. The
                // cast comes first so that the shift is done in 64 bits, where the largest value
                // allowed fits easily.
                options.DataLimitBytes = static_cast<uint64_t>(megabytes) << 20;
                break;
            }
            case kMaxSessions:
                if (!ReadBounded(given, 1, 4096, options.MaxSessions, error))
                    return OptionResult::Error;
                break;
            case kIdleMinutes:
                if (!ReadBounded(given, 1, 1440, options.IdleMinutes, error))
                    return OptionResult::Error;
                break;
            case kGoneMinutes:
                // 0 is allowed here, unlike for the idle minutes, and means the next check. The
                // top of 1440 minutes is one day.
                if (!ReadBounded(given, 0, 1440, options.GoneMinutes, error))
                    return OptionResult::Error;
                break;
            case kUnclaimedSeconds:
                if (!ReadBounded(given, 1, 3600, options.UnclaimedSeconds, error))
                    return OptionResult::Error;
                break;
            case kCheckSeconds:
                if (!ReadBounded(given, 1, 60, options.CheckSeconds, error))
                    return OptionResult::Error;
                break;
            case kConnectionsPerAddress:
                if (!ReadBounded(given, 1, 4096, options.ConnectionsPerAddress, error))
                    return OptionResult::Error;
                break;
            case kTokenTries:
                if (!ReadBounded(given, 1, 1000, options.TokenTries, error))
                    return OptionResult::Error;
                break;
            case kKeepHours:
                // 8760 hours are 365 days. The router multiplies this by 3600 for the cookie's
                // age, and 31536000 still fits an int.
                if (!ReadBounded(given, 1, 8760, options.KeepHours, error))
                    return OptionResult::Error;
                break;
            case kTokenFile:
                if (!ReadToken(kTokenSecret, value, options.Token, error))
                    return OptionResult::Error;
                break;
            case kTeacherKeyFile:
                if (!ReadToken(kTeacherKeySecret, value, options.TeacherKey, error))
                    return OptionResult::Error;
                // Measured after the blanks around the key are cut, so padding does not count
                // towards the length.
                if (options.TeacherKey.size() < kShortestTeacherKey) {
                    // Never the key itself in a message.
                    error = "--teacher-key-file: the key in '" + value + "' is shorter than " +
                            std::to_string(kShortestTeacherKey) + " characters";
                    return OptionResult::Error;
                }
                break;
            case kDesignWorkers:
                // 0 is a valid answer: it turns the designer off.
                if (!ReadBounded(given, 0, 256, options.Design.Workers, error))
                    return OptionResult::Error;
                break;
            case kDesignQueue:
                if (!ReadBounded(given, 0, 4096, options.Design.Queue, error))
                    return OptionResult::Error;
                break;
            case kDesignPerAddress:
                if (!ReadBounded(given, 1, 4096, options.Design.PerClient, error))
                    return OptionResult::Error;
                break;
            case kDesignTimeLimit: {
                int ms = 0;
                // Read into a local int first, because ReadBounded fills an int and the field is a
                // duration. The range runs from a tenth of a second to ten minutes.
                if (!ReadBounded(given, 100, 600000, ms, error)) return OptionResult::Error;
                options.Design.TimeLimit = std::chrono::milliseconds(ms);
                break;
            }
            case kSessionFiles:
                // The upper bound is the quota of a default-built SessionLimits, so this option
                // can lower the number of files but not raise it above that.
                if (!ReadBounded(given, 1, SessionLimits{}.QuotaFiles, options.SessionFiles, error))
                    return OptionResult::Error;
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

// The options' part is made from kOptions, so a row added there shows up here without a change.
// The defaults named in the rows are plain text and have to be kept in step with ServerOptions by
// hand.
std::string HelpText() {
    return "Usage: korvelan-serve [OPTION]...\n"
           "KorVelan for a classroom: every browser that opens the server's address gets\n"
           "its own session of the program, exactly as korvelan runs it in a terminal,\n"
           "with its report, screenshots and printed pages to download.\n"
           "\n" +
           cli::HelpLines(kOptions, 25) +
           "\n"
           "Each session runs as its own process, confined to its directory under --data,\n"
           "with limits on memory, processor time and space.  The class store,\n"
           "DIR/class.sqlite, keeps the trainees' names and sessions across restarts;\n"
           "one that cannot be opened stops the start.  SIGTERM or SIGINT ends\n"
           "every session as SIGTERM ends korvelan (reports written whole), then the\n"
           "server ends by that signal.\n"
           "\n"
           "Exit status: 1 when the server cannot start, 2 for a wrong command line;\n"
           "after SIGTERM, SIGINT or SIGHUP it ends by that signal (128 + its number in\n"
           "a shell: 143 after SIGTERM).\n";
}

}  // namespace serve
