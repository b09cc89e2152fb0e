// korvelan-serve: the program in a browser, one session per trainee.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "serve/options.h"
#include "serve/web_server.h"

namespace {

constexpr int kStartFailed = 1;

// The directory this executable lives in.
std::string OwnDirectory() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    // Without a path of its own the server looks for its companions in the working directory.
    if (n <= 0) return ".";
    // readlink writes no terminating zero, so the length must come from its result.
    std::string text(path, static_cast<size_t>(n));
    return text.substr(0, text.find_last_of('/'));
}

bool IsExecutable(const std::string& path) {
    return access(path.c_str(), X_OK) == 0;
}

// The page's files: installed beside the programs' share directory, or
// the source tree's for a build that is not installed.
std::string DefaultWebDir(const std::string& own) {
    const std::string installed = own + "/../share/korvelan/web";
    if (access((installed + "/index.html").c_str(), R_OK) == 0) return installed;
#ifdef KORVELAN_SOURCE_WEB_DIR
    return KORVELAN_SOURCE_WEB_DIR;
#else
    // Returned although its index.html could not be read, there being no other place to offer.
    return installed;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    serve::ServerOptions options;
    std::string error;
    if (const int status =
            cli::Answer(serve::ParseServeOptions(std::vector<std::string>(argv + 1, argv + argc),
                                                 options, error),
                        {"korvelan-serve", KORVELAN_VERSION, serve::HelpText()}, error);
        status >= 0)
        return status;
    const std::string own = OwnDirectory();
    if (options.WebDir.empty()) options.WebDir = DefaultWebDir(own);
    serve::SessionSettings settings;
    settings.Limits.QuotaFiles = options.SessionFiles;
    settings.Korvelan = own + "/korvelan";
    if (!IsExecutable(settings.Korvelan)) {
        std::fprintf(stderr, "korvelan-serve: the program '%s' is missing\n",
                     settings.Korvelan.c_str());
        return kStartFailed;
    }
    if (IsExecutable(own + "/korvelan-print")) settings.KorvelanPrint = own + "/korvelan-print";
    if (IsExecutable(own + "/korvelan-batch")) options.DesignProgram = own + "/korvelan-batch";
#if defined(__SANITIZE_ADDRESS__)
    settings.Limits.AddressSpace = 0;  // the sanitizer reserves terabytes
#endif

    // A connection per trainee and more: as many descriptors as allowed.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    signal(SIGPIPE, SIG_IGN);

    boost::asio::io_context io;
    serve::WebServer server(io, options, settings);
    boost::asio::signal_set stops(io, SIGTERM, SIGINT, SIGHUP);
    if (!server.Start(error)) {
        std::fprintf(stderr, "korvelan-serve: %s\n", error.c_str());
        return kStartFailed;
    }
    std::string urls;
    for (const std::string& url : server.Urls()) urls += (urls.empty() ? "" : ", ") + url;
    std::fprintf(stderr, "korvelan-serve: listening on %s (sessions in %s)\n", urls.c_str(),
                 options.DataDir.c_str());
    // The one place the key is shown: the teacher opens it once.
    for (const std::string& url : server.TeacherUrls())
        std::fprintf(stderr, "korvelan-serve: the teacher's page: %s\n", url.c_str());
    int stoppedBy = 0;
    stops.async_wait([&](const boost::system::error_code& ec, int sig) {
        if (ec) return;
        stoppedBy = sig;
        server.Shutdown([&io] { io.stop(); });
    });
    // The server's side uses the error_code forms throughout; should a
    // handler throw all the same, it alone is lost, not every session.
    for (;;) {
        try {
            io.run();
            break;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "korvelan-serve: an internal error was caught: %s\n", e.what());
        }
    }
    server.CloseStore();
    if (stoppedBy != 0) {
        // Ends by the signal that stopped it, as korvelan does.
        std::fflush(stderr);
        signal(stoppedBy, SIG_DFL);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, stoppedBy);
        sigprocmask(SIG_UNBLOCK, &set, nullptr);
        raise(stoppedBy);
    }
    return 0;
}
