#include "host/terminal/terminal_query.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

#include "host/fd_io.h"

namespace host {
namespace {

// Graphics attributes first: a terminal that knows the query answers it
// before the device attributes, so once those are in nothing else comes.
constexpr std::string_view kQueries = "\x1b[?2;1;0S\x1b[c";
constexpr size_t kLongestReply = 128;

// The numbers of a reply's parameter string ("62;22" -> 62, 22); an empty
// parameter is 0.
std::vector<int> Parameters(std::string_view text) {
    std::vector<int> values(1, 0);
    for (const char c : text) {
        if (c == ';') {
            values.push_back(0);
        } else if (c >= '0' && c <= '9') {
            values.back() = std::min(values.back() * 10 + (c - '0'), 100000);
        }
    }
    return values;
}

// Takes a complete reply into `answers`.
void Take(std::string_view reply, TerminalAnswers& answers) {
    const char final = reply.back();
    const std::vector<int> values = Parameters(reply.substr(3, reply.size() - 4));
    if (final == 'c') {
        answers.Answered = true;
        answers.Sixel = std::find(values.begin(), values.end(), 4) != values.end();
    } else if (final == 'S' && values.size() >= 4 && values[0] == 2 && values[1] == 0 &&
               values[2] > 0 && values[3] > 0) {
        answers.MaxSixelWidth = values[2];
        answers.MaxSixelHeight = values[3];
    }
}

// Moves what `pending` holds that is settled into `answers`: keys to Typed,
// replies taken.  A reply still coming stays.
void Settle(std::string& pending, TerminalAnswers& answers) {
    while (!pending.empty()) {
        size_t length = 0;
        const ReplyMatch match = MatchReply(pending, length);
        if (match == ReplyMatch::Partial) return;
        if (match == ReplyMatch::Complete) {
            Take(std::string_view(pending).substr(0, length), answers);
            pending.erase(0, length);
        } else {
            answers.Typed += pending[0];
            pending.erase(0, 1);
        }
    }
}

}  // namespace

ReplyMatch MatchReply(std::string_view bytes, size_t& length) {
    constexpr std::string_view kIntroducer = "\x1b[?";
    const size_t head = std::min(bytes.size(), kIntroducer.size());
    if (bytes.substr(0, head) != kIntroducer.substr(0, head)) return ReplyMatch::NotReply;
    for (size_t i = kIntroducer.size(); i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x40 && c <= 0x7E) {
            length = i + 1;
            return ReplyMatch::Complete;
        }
        // Parameters 30h-3Fh, intermediates 20h-2Fh; anything else is not a
        // reply after all.
        if (c < 0x20 || c > 0x3F || i >= kLongestReply) return ReplyMatch::NotReply;
    }
    return ReplyMatch::Partial;
}

TerminalAnswers QueryTerminal(int in, int out, int timeoutMs) {
    TerminalAnswers answers;
    if (!WriteAll(out, kQueries)) return answers;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string pending;
    // Byte by byte, so that nothing after the last reply (a key) is taken.
    while (!answers.Answered) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd fds{in, POLLIN, 0};
        const int ready = poll(&fds, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char byte = 0;
        const ssize_t got = read(in, &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        pending += byte;
        Settle(pending, answers);
    }
    // Left over: a lone ESC or ESC [ may be a key (Esc, Alt+[); the start
    // of a reply cut short by the time limit goes on with the keys too, so
    // that the key decoder knows its rest for a reply when it comes.
    answers.Typed += pending;
    return answers;
}

}  // namespace host
