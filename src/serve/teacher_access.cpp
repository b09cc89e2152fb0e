/*
 * A right key is exchanged for a fresh random cookie, and later requests are judged by that cookie
 * alone. The cookies live only in this object's memory, so a restart ends them all.
 */
#include "serve/teacher_access.h"

#include "serve/http_text.h"
#include "serve/session_files.h"

namespace serve {

TeacherAccess::TeacherAccess(std::string key, int triesPerMinute)
    : Key(key.empty() ? NewSessionId() : std::move(key)),
      Tries(triesPerMinute, std::chrono::minutes(1)) {}

std::string TeacherAccess::KeyInUrl() const {
    return PercentEncode(Key);
}

TeacherAccess::KeyAnswer TeacherAccess::TryKey(const std::string& given, const std::string& client,
                                               bool traineeCookie,
                                               std::chrono::steady_clock::time_point now,
                                               std::string& cookie) {
    // Tested before the limiter, so a request with a trainee's cookie neither learns whether the
    // key was right nor counts as a wrong try.
    if (traineeCookie) return KeyAnswer::FromTrainee;
    if (!Tries.MayTry(client, now)) return KeyAnswer::TooMany;
    if (Key.empty() || !SameToken(given, Key)) {
        Tries.Wrong(client, now);
        return KeyAnswer::Wrong;
    }
    cookie = NewSessionId();
    if (cookie.empty()) return KeyAnswer::Wrong;
    Cookies.push_back(cookie);
    // The oldest cookie goes first: the 17th accepted key ends the first browser's access.
    if (Cookies.size() > kCookies) Cookies.pop_front();
    return KeyAnswer::Accepted;
}

bool TeacherAccess::IsTeacherCookie(const std::string& value) const {
    // Every cookie given is compared, so the time says nothing of which.
    bool found = false;
    for (const std::string& own : Cookies) found = SameToken(value, own) || found;
    return found && !value.empty();
}

}  // namespace serve
