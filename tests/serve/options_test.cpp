// korvelan-serve's command line.
#include "serve/options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace {

using serve::OptionResult;

// Checks the parser in three steps: a table of command lines, each judged by its result and a
// fragment of its message; two longer command lines whose parsed values are read back field by
// field; and an options object that was never parsed, for the defaults. The table proves what is
// accepted or refused, the later steps where the values land.
TEST(ServeOptions, ValuesAndFaults) {
    const std::string tokenFile = ::testing::TempDir() + "serve_token.txt";
    // The blanks around the word and the second line are deliberate: the token read back further
    // down is exactly "swordfish", so the parser must trim the first line and ignore the rest.
    std::ofstream(tokenFile) << "  swordfish \nsecond line\n";
    const std::string emptyToken = ::testing::TempDir() + "serve_empty_token.txt";
    // A lone newline gives a file that has bytes but an empty first line, which must be refused as
    // holding no token.
    std::ofstream(emptyToken) << "\n";

    // Numeric rows sit mostly at the edge of a range: port 65536 is one past the largest 16-bit
    // value, 1441 gone minutes one past 1440, and 401 session files one past 400. Zero is accepted
    // for --gone-minutes and --design-workers but refused for --idle-minutes' neighbours such as
    // --keep-hours.
    const struct {
        const char* Name;
        std::vector<std::string> Args;
        OptionResult Result;
        const char* Error;  // a part of the message
    } cases[] = {
        {"defaults", {}, OptionResult::Run, ""},
        {"help", {"--help"}, OptionResult::Help, ""},
        {"version", {"--version"}, OptionResult::Version, ""},
        {"listen", {"--listen", "0.0.0.0:9000"}, OptionResult::Run, ""},
        {"listen IPv6", {"--listen=[::1]:9000"}, OptionResult::Run, ""},
        {"listen without port", {"--listen", "127.0.0.1"}, OptionResult::Error, "ADDR:PORT"},
        {"listen port too large",
         {"--listen", "127.0.0.1:65536"},
         OptionResult::Error,
         "ADDR:PORT"},
        {"max sessions zero", {"--max-sessions", "0"}, OptionResult::Error, "from 1 to 4096"},
        {"max sessions not a number", {"--max-sessions", "ten"}, OptionResult::Error, "from 1"},
        {"idle minutes", {"--idle-minutes", "5"}, OptionResult::Run, ""},
        {"idle minutes negative", {"--idle-minutes", "-5"}, OptionResult::Error, "from 1 to 1440"},
        {"data limit", {"--data-limit", "500"}, OptionResult::Run, ""},
        {"data limit of nothing", {"--data-limit", "0"}, OptionResult::Error, "megabytes from 1"},
        {"token", {"--token-file", tokenFile}, OptionResult::Run, ""},
        {"token file empty", {"--token-file", emptyToken}, OptionResult::Error, "holds no token"},
        {"token file missing",
         {"--token-file", "/nonexistent/t"},
         OptionResult::Error,
         "cannot read"},
        {"data empty", {"--data", ""}, OptionResult::Error, "needs a directory"},
        {"token file a directory", {"--token-file", "/"}, OptionResult::Error, "a directory"},
        {"token file a device",
         {"--token-file", "/dev/null"},
         OptionResult::Error,
         "neither a regular file nor a pipe"},
        {"gone minutes zero", {"--gone-minutes", "0"}, OptionResult::Run, ""},
        {"gone minutes too many",
         {"--gone-minutes", "1441"},
         OptionResult::Error,
         "from 0 to 1440"},
        {"unclaimed seconds zero", {"--unclaimed-seconds", "0"}, OptionResult::Error, "from 1"},
        {"check seconds too many", {"--check-seconds", "61"}, OptionResult::Error, "from 1 to 60"},
        {"connections per address",
         {"--connections-per-address", "0"},
         OptionResult::Error,
         "from 1 to 4096"},
        {"token tries", {"--token-tries", "x"}, OptionResult::Error, "from 1 to 1000"},
        {"keep hours", {"--keep-hours", "48"}, OptionResult::Run, ""},
        {"no designer", {"--design-workers", "0"}, OptionResult::Run, ""},
        {"design queue too long",
         {"--design-queue", "4097"},
         OptionResult::Error,
         "from 0 to 4096"},
        {"design per address zero",
         {"--design-per-address", "0"},
         OptionResult::Error,
         "from 1 to 4096"},
        {"keep hours zero", {"--keep-hours", "0"}, OptionResult::Error, "from 1 to 8760"},
        {"a designer time limit under 100 ms",
         {"--design-time-limit", "50"},
         OptionResult::Error,
         "from 100 to 600000"},
        {"more session files than the bound",
         {"--session-files", "401"},
         OptionResult::Error,
         "from 1 to 400"},
        {"a host", {"--host", "class.example", "--host", "proxy:443"}, OptionResult::Run, ""},
        {"a host with a path", {"--host", "class.example/x"}, OptionResult::Error, "host name"},
        {"given twice", {"--data", "a", "--data", "b"}, OptionResult::Error, "given twice"},
        {"unknown", {"--bogus"}, OptionResult::Error, "unknown option --bogus"},
        {"operand", {"extra"}, OptionResult::Error, "unexpected argument 'extra'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Fresh for each row, so a value or message left by one command line cannot make the next
        // one pass.
        serve::ServerOptions options;
        std::string error;
        // EXPECT rather than ASSERT lets the remaining rows run after a failure; the trace above
        // names the row that failed.
        EXPECT_EQ(serve::ParseServeOptions(c.Args, options, error), c.Result);
        EXPECT_NE(error.find(c.Error), std::string::npos) << error;
    }

    serve::ServerOptions options;
    std::string error;
    // ASSERT, because the fields read below mean nothing unless this parse succeeded.
    ASSERT_EQ(
        serve::ParseServeOptions({"--listen", "[::1]:9000", "--token-file", tokenFile,
                                  "--max-sessions", "200", "--idle-minutes", "5", "--gone-minutes",
                                  "2", "--host", "a.example", "--host", "b.example:8443"},
                                 options, error),
        OptionResult::Run);
    EXPECT_EQ(options.GoneMinutes, 2);
    // --host may be repeated and gathers its names in the order given, unlike --data, which the
    // table shows refused when given twice.
    EXPECT_EQ(options.Hosts, (std::vector<std::string>{"a.example", "b.example:8443"}));
    // The brackets only separate an IPv6 address from its port: "[::1]:9000" is stored as "::1"
    // and 9000.
    EXPECT_EQ(options.ListenAddress, "::1");
    EXPECT_EQ(options.Port, 9000);
    EXPECT_EQ(options.Token, "swordfish");
    EXPECT_EQ(options.MaxSessions, 200);
    EXPECT_EQ(options.IdleMinutes, 5);
    // A new object, so that nothing set by the previous parse shows through.
    serve::ServerOptions design;
    ASSERT_EQ(serve::ParseServeOptions(
                  {"--design-workers", "2", "--design-queue", "0", "--design-per-address", "64"},
                  design, error),
              OptionResult::Run);
    EXPECT_EQ(design.Design.Workers, 2);
    // Zero is a legal queue length, the lower end of the range 0 to 4096.
    EXPECT_EQ(design.Design.Queue, 0);
    // The value of --design-per-address is kept in PerClient.
    EXPECT_EQ(design.Design.PerClient, 64);
    // No parse here: the defaults must come from the type itself.
    const serve::ServerOptions defaults;
    EXPECT_EQ(defaults.ListenAddress, "127.0.0.1");
    EXPECT_EQ(defaults.Port, 8080);
    EXPECT_EQ(defaults.MaxSessions, 64);
    EXPECT_EQ(defaults.IdleMinutes, 30);
    EXPECT_EQ(defaults.GoneMinutes, 5);
    EXPECT_EQ(defaults.UnclaimedSeconds, 30);
    EXPECT_EQ(defaults.CheckSeconds, 10);
    // The default is also the largest value the option takes, so --session-files can only lower
    // it.
    EXPECT_EQ(defaults.SessionFiles, 400);
    EXPECT_EQ(defaults.Design.TimeLimit, std::chrono::milliseconds(2000));
}

// The token file may be a pipe that is being written (the shell's
// `--token-file <(echo secret)`), but a FIFO nobody writes to must not
// hang the server's start.
TEST(ServeOptions, TokenFromAPipeAndNotFromAFifoWithoutWriter) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // Seven bytes fit in the pipe's buffer, so this write returns although nobody reads yet; the
    // same thread does the reading later.
    ASSERT_EQ(write(ends[1], "secret\n", 7), 7);
    // With the last write end closed, a reader gets end of file after the token instead of waiting
    // for more.
    close(ends[1]);
    serve::ServerOptions options;
    std::string error;
    // The path names the read end by its number, so that descriptor must stay open until the parse
    // is done.
    EXPECT_EQ(serve::ParseServeOptions({"--token-file", "/dev/fd/" + std::to_string(ends[0])},
                                       options, error),
              OptionResult::Run)
        << error;
    EXPECT_EQ(options.Token, "secret");
    close(ends[0]);

    const std::string fifo = ::testing::TempDir() + "serve_token_fifo";
    // A FIFO left by an interrupted run would make mkfifo fail; usually there is none, so the
    // result is ignored.
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    // A plain blocking open of a FIFO for reading waits until someone opens it for writing, and
    // here nobody does. The options still hold "secret" from the first parse, so only the result,
    // the time and the message are checked.
    EXPECT_EQ(serve::ParseServeOptions({"--token-file", fifo}, options, error),
              OptionResult::Error);
    // The bound leaves the parser room for a short wait for a writer, not just an immediate
    // refusal.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_NE(error.find("--token-file"), std::string::npos) << error;
    unlink(fifo.c_str());
}

}  // namespace
