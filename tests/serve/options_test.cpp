// korvelan-serve's command line.
#include "serve/options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using serve::OptionResult;

TEST(ServeOptions, ValuesAndFaults) {
    const std::string tokenFile = ::testing::TempDir() + "serve_token.txt";
    std::ofstream(tokenFile) << "  swordfish \nsecond line\n";
    const std::string emptyToken = ::testing::TempDir() + "serve_empty_token.txt";
    std::ofstream(emptyToken) << "\n";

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
        {"given twice", {"--data", "a", "--data", "b"}, OptionResult::Error, "given twice"},
        {"unknown", {"--bogus"}, OptionResult::Error, "unknown option --bogus"},
        {"operand", {"extra"}, OptionResult::Error, "unexpected argument 'extra'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        serve::ServerOptions options;
        std::string error;
        EXPECT_EQ(serve::ParseServeOptions(c.Args, options, error), c.Result);
        EXPECT_NE(error.find(c.Error), std::string::npos) << error;
    }

    serve::ServerOptions options;
    std::string error;
    ASSERT_EQ(serve::ParseServeOptions({"--listen", "[::1]:9000", "--token-file", tokenFile,
                                        "--max-sessions", "200", "--idle-minutes", "5"},
                                       options, error),
              OptionResult::Run);
    EXPECT_EQ(options.ListenAddress, "::1");
    EXPECT_EQ(options.Port, 9000);
    EXPECT_EQ(options.Token, "swordfish");
    EXPECT_EQ(options.MaxSessions, 200);
    EXPECT_EQ(options.IdleMinutes, 5);
    const serve::ServerOptions defaults;
    EXPECT_EQ(defaults.ListenAddress, "127.0.0.1");
    EXPECT_EQ(defaults.Port, 8080);
    EXPECT_EQ(defaults.MaxSessions, 64);
    EXPECT_EQ(defaults.IdleMinutes, 30);
}

}  // namespace
