// Who may see the teacher's pages.  The server's key (128 random bits made
// at each start, or the one of --teacher-key-file) is given once, in the
// address the server prints; the browser that opens it gets a cookie of
// its own (korvelan-teacher, another 128 random bits), and from then on
// only that cookie opens a /teacher page.  The key itself is never sent
// back, written anywhere or kept beyond this object.
//
// The key is refused from a browser that holds a trainee's cookie (a
// trainee's page cannot turn itself into the teacher's), and wrong keys are
// limited per client as wrong class tokens are.  Every comparison takes as
// long whatever the guess.
//
// No socket, no clock of its own: tests drive it directly.
#pragma once

#include <chrono>
#include <deque>
#include <string>

#include "serve/client_limits.h"

namespace serve {

inline constexpr const char* kTeacherCookie = "korvelan-teacher";

class TeacherAccess {
  public:
    // `key` empty: one is made.  `triesPerMinute`: wrong keys a minute
    // from one client.
    TeacherAccess(std::string key, int triesPerMinute);

    // Whether a key could be made (the kernel's random numbers).
    bool HasKey() const { return !Key.empty(); }
    // The key as it goes into the printed address (percent-encoded).
    std::string KeyInUrl() const;

    enum class KeyAnswer {
        Accepted,     // `cookie` holds the new cookie's value
        Wrong,        // counted against the client
        TooMany,      // the client must wait
        FromTrainee,  // the request holds a trainee's cookie
    };
    KeyAnswer TryKey(const std::string& given, const std::string& client, bool traineeCookie,
                     std::chrono::steady_clock::time_point now, std::string& cookie);

    // Whether `value` is a cookie this object gave out (the newest
    // kCookies only).
    bool IsTeacherCookie(const std::string& value) const;

    static constexpr size_t kCookies = 16;

  private:
    std::string Key;
    TokenTries Tries;
    std::deque<std::string> Cookies;
};

// A --teacher-key-file key: at least this many characters.
inline constexpr size_t kShortestTeacherKey = 16;

}  // namespace serve
