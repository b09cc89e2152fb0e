// The plan designer, open to anyone who reaches the server (no session, no
// place of the class):
//   GET /design                     the designer's page (with design.js,
//                                   design_chart.js and design.css)
//   GET /api/design?OPTIONS         what `korvelan-batch design OPTIONS --json`
//   GET /api/oc?OPTIONS, /api/plan?OPTIONS, /api/posterior?OPTIONS
//                                   writes on its standard output, byte for byte
// OPTIONS are the command's long option names as query parameters
// (aql=0.01&variables=&sigma=unknown: an empty value is a flag), taken
// only from each command's list of options that read and write no file.
// A command that refuses its options answers 400 with its message; the
// computation runs in a DesignPool child, so a slow or stuck one costs a
// worker for the time limit at most.  One client address has at most
// DesignLimits::PerClient requests computing or waiting at once.
#pragma once

#include <boost/beast/http.hpp>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "serve/client_limits.h"
#include "serve/design_pool.h"

namespace serve {

using DesignRequest = boost::beast::http::request<boost::beast::http::string_body>;
using DesignReply = std::function<void(boost::beast::http::message_generator)>;

// The korvelan-batch arguments of an /api/ request target: the command,
// its options as --name=value (or --name), and --json.  False with the
// reason in `error` for a command or an option not offered, a query too
// long or a value too long or holding control bytes.
bool DesignArguments(std::string_view target, std::vector<std::string>& args, std::string& error);

// What a command wrote on its standard error, as the answer to a refused
// request: without the "Try ... --help" line meant for a terminal.
std::string CommandMessage(std::string_view err);

class DesignDesk {
  public:
    DesignDesk(boost::asio::io_context& io, ChildReaper& reaper, std::string batchProgram,
               DesignLimits limits = {});

    // Reads the page's files from `webDir`.  False with the reason in `error`.
    bool ReadPages(const std::string& webDir, std::string& error);

    // Whether the request is the designer's (a GET or HEAD of its paths).
    bool Takes(const DesignRequest& request) const;
    // Answers it through `reply`, at once or when the computation is done.
    void Answer(const DesignRequest& request, const std::string& client, DesignReply reply);

  private:
    struct File {
        const char* Type;
        std::string Text;
    };
    std::map<std::string, File> Pages;  // by path
    DesignPool Pool;
    std::shared_ptr<ConnectionPlaces> Clients;
};

}  // namespace serve
