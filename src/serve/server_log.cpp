/*
 * Prints failures and plain remarks on standard error; the length goes with each view's text, so a
 * view needs no terminating zero.
 */
#include "serve/server_log.h"

#include <cstdio>
#include <string>

namespace serve {

void Fail(const boost::system::error_code& ec, std::string_view what) {
    const std::string reason = ec.message();
    std::fprintf(stderr, "korvelan-serve: %.*s: %s\n", static_cast<int>(what.size()), what.data(),
                 reason.c_str());
}

void Say(std::string_view text) {
    std::fprintf(stderr, "korvelan-serve: %.*s\n", static_cast<int>(text.size()), text.data());
}

}  // namespace serve
