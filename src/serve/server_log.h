// The instructor's log: the server's own failures, one line each on
// standard error ("korvelan-serve: WHAT: REASON").  Every error the
// server's side meets goes through Fail, so that none is dropped without a
// word and none ends the server: the callers use the error_code forms of
// Asio and Beast, never the throwing ones.
#pragma once

#include <boost/system/error_code.hpp>
#include <string_view>

namespace serve {

void Fail(const boost::system::error_code& ec, std::string_view what);

// A line of the log that is no error.
void Say(std::string_view text);

}  // namespace serve
