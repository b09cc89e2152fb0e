/*
 * Answers the design pages and their computations over HTTP. Takes says whether a request belongs
 * here; Answer then serves a page from the memory ReadPages filled, or has DesignArguments turn
 * the query into a command line for the process pool. The pool's outcome comes back through a
 * callback, which maps the exit status and output to an HTTP status. Each computation holds one of
 * its client's places from before it is submitted until its outcome arrives.
 */
#include "serve/design_api.h"

#include <algorithm>
#include <array>
#include <climits>

#include "cli/input_file.h"
#include "serve/http_text.h"
#include "serve/router.h"

namespace serve {
namespace {

namespace http = boost::beast::http;

constexpr const char* kPlainText = "text/plain; charset=utf-8";
constexpr const char* kJson = "application/json; charset=utf-8";
// The query is measured as sent and a value after decoding, so "%2D" counts as three bytes towards
// the first limit and one towards the second.
constexpr size_t kQueryLimit = 2048;
constexpr size_t kValueLimit = 64;
constexpr size_t kParameterLimit = 32;
constexpr size_t kPageFileLimit = 1 << 20;

// Each endpoint's command and the long options it may be given: every one
// that only shapes the computation, none that names a file (--csv, --png,
// --scenario, --prior-csv, --report, --values) or makes a picture.
struct Endpoint {
    std::string_view Path, Command;
    std::vector<std::string_view> Options;
};

// The option names stand without their dashes, as they appear in a query; DesignArguments puts
// "--" in front. An option missing from its endpoint's list is refused, so a new option of a
// command stays out of reach until it is added here.
const std::array<Endpoint, 4>& Endpoints() {
    static const std::array<Endpoint, 4> endpoints{{
        {"/api/design",
         "design",
         {"aql", "alpha", "rql", "beta", "lot-size", "ltpd", "aoql", "process-average",
          "distribution", "variables", "sigma", "stages", "sequential", "csp1", "fraction",
          "defects"}},
        {"/api/oc", "oc", {"sample-size", "accept", "reject",   "lot-size",   "distribution",
                           "from",        "to",     "step",     "aql",        "rql",
                           "variables",   "sigma",  "k",        "sequential", "alpha",
                           "beta",        "h1",     "h2",       "slope",      "truncate",
                           "csp1",        "chain",  "skip-lot", "fraction",   "clearance",
                           "defects"}},
        {"/api/plan",
         "plan",
         {"pmin", "pmax", "lots-per-cycle", "k1", "k2", "lot-size", "sample-size", "accept", "seed",
          "replications", "top", "verify", "beta-prior", "double"}},
        {"/api/posterior",
         "posterior",
         {"sample-size", "found", "beta-prior", "lot-size", "aql", "rql", "beta", "at-most"}},
    }};
    return endpoints;
}

bool HasControlBytes(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, the bytes of UTF-8 text above 0x7f would be negative and count as
        // control bytes without this cast.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

// "2" for 2000 ms, "0.5" for 500.
std::string Seconds(std::chrono::milliseconds time) {
    const auto ms = time.count();
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        // Adding 1000 and dropping the first digit keeps the leading zeros: for 1050 ms the
        // remainder 50 becomes "1050", then "050", and without its last zero "05", giving "1.05".
        // The remainder is not zero here, so some digit is always left.
        std::string part = std::to_string(1000 + ms % 1000).substr(1);
        text += "." + part.substr(0, part.find_last_not_of('0') + 1);
    }
    return text;
}

}  // namespace

// Builds the command, its options in the order of the query, and --json at the end. On false,
// `args` may hold a part of the command line and must not be run; `error` has the reason.
bool DesignArguments(std::string_view target, std::vector<std::string>& args, std::string& error) {
    args.clear();
    const size_t question = target.find('?');
    const std::string_view path = target.substr(0, question);
    const std::string_view query =
        question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
    const auto endpoint = std::find_if(Endpoints().begin(), Endpoints().end(),
                                       [&](const Endpoint& e) { return e.Path == path; });
    if (endpoint == Endpoints().end()) {
        // Answer tells a 404 from a 400 by the start of this text, so the two must change
        // together.
        error = "no such computation: " + std::string(path);
        return false;
    }
    if (query.size() > kQueryLimit) {
        error = "the query is longer than " + std::to_string(kQueryLimit) + " bytes";
        return false;
    }
    args.emplace_back(endpoint->Command);
    size_t parameters = 0;
    for (size_t start = 0; start < query.size();) {
        // Without a further '&' find gives npos, and min makes that the end of the query; `start`
        // then passes the end and the loop stops.
        const size_t end = std::min(query.find('&', start), query.size());
        const std::string_view pair = query.substr(start, end - start);
        start = end + 1;
        if (pair.empty()) continue;
        // Counted before the name is looked at, so "json" and options that will be refused count
        // too; empty pairs, as in "a&&b", do not.
        if (++parameters > kParameterLimit) {
            error = "more than " + std::to_string(kParameterLimit) + " parameters";
            return false;
        }
        const size_t equals = pair.find('=');
        // Decoded before it is compared, so an escaped name meets the same list as a plain one.
        // Without '=' the whole pair is the name.
        const std::string name = PercentDecode(pair.substr(0, equals), true);
        const std::string value =
            equals == std::string_view::npos ? "" : PercentDecode(pair.substr(equals + 1), true);
        // Only "json" or "json=" is passed over; "json=1" goes on and is refused as an option not
        // offered.
        if (name == "json" && value.empty()) continue;  // always given
        const bool offered = std::find(endpoint->Options.begin(), endpoint->Options.end(), name) !=
                             endpoint->Options.end();
        if (!offered) {
            // This name can hold any bytes the client sent, so it is encoded again; further down
            // the name is known to be one of the list and is used as it is.
            error =
                "the option '" + PercentEncode(name) + "' is not offered by " + std::string(path);
            return false;
        }
        if (value.size() > kValueLimit || HasControlBytes(value)) {
            error = "the value of " + name + " is longer than " + std::to_string(kValueLimit) +
                    " characters or holds control characters";
            return false;
        }
        // One argument, so that a value starting with '-' (an acceptance
        // number of -1) stays the option's value.
        args.push_back("--" + name + (value.empty() ? "" : "=" + value));
    }
    args.emplace_back("--json");
    return true;
}

// Makes the command's error output fit for a reply: blank lines and the "Try '" hints for a
// command line are dropped, and each line kept ends with a newline even if the last one had none.
std::string CommandMessage(std::string_view err) {
    std::string message;
    for (size_t start = 0; start < err.size();) {
        const size_t end = std::min(err.find('\n', start), err.size());
        const std::string_view line = err.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line.rfind("Try '", 0) == 0) continue;
        message.append(line).push_back('\n');
    }
    return message;
}

// Only the count per client limits anything here: the total is out of reach and no places are
// reserved. The places are made as a shared object because Take hands out shared_from_this.
DesignDesk::DesignDesk(boost::asio::io_context& io, ChildReaper& reaper, std::string batchProgram,
                       DesignLimits limits)
    : Pool(io, reaper, std::move(batchProgram), limits),
      Clients(std::make_shared<ConnectionPlaces>(ConnectionPlaces::Limits{
          .Total = INT_MAX, .PerAddress = limits.PerClient, .Reserve = 0})) {}

// Stops at the first file that cannot be read, leaving the earlier ones in Pages along with an
// entry for the failed one, so false means the pages are not complete.
bool DesignDesk::ReadPages(const std::string& webDir, std::string& error) {
    const std::array<std::tuple<const char*, const char*, const char*>, 4> files{{
        {"/design", "design.html", "text/html; charset=utf-8"},
        {"/design.js", "design.js", "text/javascript; charset=utf-8"},
        {"/design_chart.js", "design_chart.js", "text/javascript; charset=utf-8"},
        {"/design.css", "design.css", "text/css; charset=utf-8"},
    }};
    for (const auto& [path, name, type] : files) {
        File& file = Pages[path];
        file.Type = type;
        if (!cli::ReadInputFile("page's file", webDir + "/" + name, kPageFileLimit, file.Text,
                                error))
            return false;
    }
    return true;
}

bool DesignDesk::Takes(const DesignRequest& request) const {
    if (request.method() != http::verb::get && request.method() != http::verb::head) return false;
    const std::string_view target(request.target().data(), request.target().size());
    // Any path under /api/ is taken, known or not, so that an unknown one gets its 404 from
    // Answer.
    return Pages.count(std::string(target.substr(0, target.find('?')))) != 0 ||
           target.rfind("/api/", 0) == 0;
}

// Each path through here replies once: at once for a page or a refusal, otherwise from the
// callback when the pool has an outcome.
void DesignDesk::Answer(const DesignRequest& request, const std::string& client,
                        DesignReply reply) {
    const std::string target(request.target());
    if (auto page = Pages.find(target.substr(0, target.find('?'))); page != Pages.end()) {
        reply(TextResponse(request, http::status::ok, page->second.Type, page->second.Text));
        return;
    }
    std::vector<std::string> args;
    std::string error;
    if (!DesignArguments(target, args, error)) {
        const bool unknown = error.rfind("no such computation", 0) == 0;
        reply(TextResponse(request, unknown ? http::status::not_found : http::status::bad_request,
                           kPlainText, error + "\n"));
        return;
    }
    // Taken only after the arguments have passed, so a malformed request costs the client no
    // place. It is shared because both this function and the callback hold it.
    std::shared_ptr<ConnectionPlaces::Place> place = Clients->Take(client);
    if (!place) {
        reply(TextResponse(request, http::status::too_many_requests, kPlainText,
                           "too many computations from this address at once: wait for the "
                           "answers of those asked\n"));
        return;
    }
    // The answer needs the request's version, keep-alive and method only.
    auto head = std::make_shared<DesignRequest>();
    head->version(request.version());
    head->method(request.method());
    head->keep_alive(request.keep_alive());
    // Made into text now, so that the callback needs nothing of this object.
    const std::string limit = Seconds(Pool.Limits().TimeLimit);
    const bool queued =
        Pool.Submit(std::move(args), [head, place, reply, limit](DesignOutcome outcome) mutable {
            // Given back before the reply, so that a client asking again as soon as it has the
            // answer is not refused for this computation.
            place.reset();
            using Kind = DesignOutcome::Kind;
            // Status 1 also counts as an answer when there is output; with none it falls through
            // to the 500 at the end, as does status 0.
            if (outcome.How == Kind::Exited && (outcome.Status == 0 || outcome.Status == 1) &&
                !outcome.Out.empty()) {
                reply(TextResponse(*head, http::status::ok, kJson, std::move(outcome.Out)));
            } else if (outcome.How == Kind::Exited && outcome.Status == 2) {
                // Status 2 is treated as the request's fault, and the command's own words tell the
                // client what was wrong.
                reply(TextResponse(*head, http::status::bad_request, kPlainText,
                                   CommandMessage(outcome.Err)));
            } else if (outcome.How == Kind::TimedOut) {
                reply(TextResponse(*head, http::status::service_unavailable, kPlainText,
                                   "the computation ran out of time (" + limit +
                                       " s) and was stopped: ask for a smaller one\n"));
            } else if (outcome.How == Kind::TooLarge) {
                reply(TextResponse(*head, http::status::payload_too_large, kPlainText,
                                   "the answer is too large: ask for fewer rows\n"));
            } else {
                reply(TextResponse(*head, http::status::internal_server_error, kPlainText,
                                   "the computation failed\n" + CommandMessage(outcome.Err)));
            }
        });
    if (!queued) {
        // No computation will run, so the place is dropped before the refusal goes out. `reply`
        // was copied into the callback, not moved, and can still be used here.
        place.reset();
        auto busy = TextResponse(request, http::status::service_unavailable, kPlainText,
                                 "the designer is busy: too many computations wait; try again "
                                 "in a moment\n");
        busy.set(http::field::retry_after, "1");
        reply(std::move(busy));
    }
}

}  // namespace serve
