// korvelan-serve started on 127.0.0.1 in a scratch directory, and a client
// for it (Beast, with socket time limits so that no test can hang): plain
// HTTP requests and a page's WebSocket that reads the display messages.
// Used by the tests and by the load benchmark.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/keys.h"
#include "host/web/web_wire.h"
#include "serve/display_model.h"

namespace serve_client {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

constexpr int kSocketSeconds = 20;

// A fresh directory under $TMPDIR (or /tmp).
inline std::string Scratch() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/korvelan_serve_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return "/tmp";
    return pattern;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool Exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// Waits for `pid` up to `seconds`; its wait status, or -1 when it did not end.
inline int WaitFor(pid_t pid, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

inline bool ProcessGone(pid_t pid) {
    return kill(pid, 0) != 0 && errno == ESRCH;
}

// Waits up to `seconds` for `condition`.
inline bool Eventually(const std::function<bool()>& condition, int seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

class Server {
  public:
    // `fileLimit`: the server's descriptor limit (0: as the test's);
    // `data`: its --data (default: a new one in its scratch directory).
    explicit Server(const std::vector<std::string>& extra = {}, rlim_t fileLimit = 0,
                    const std::string& data = "") {
        Root = Scratch();
        Data = data.empty() ? Root + "/data" : data;
        const std::string log = Root + "/serve.log";
        std::vector<std::string> args = {KORVELAN_SERVE_BINARY, "--listen", "127.0.0.1:0"};
        // A --data of `extra` (another server's, to start again on it) in
        // place of a fresh one.
        const auto given = std::find(extra.begin(), extra.end(), "--data");
        if (given != extra.end() && given + 1 != extra.end())
            Data = *(given + 1);
        else
            args.insert(args.end(), {"--data", Data});
        args.insert(args.end(), extra.begin(), extra.end());
        Pid = fork();
        if (Pid == 0) {
            const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int in = open("/dev/null", O_RDWR);
            if (err < 0 || in < 0) _exit(126);
            dup2(in, 0);
            dup2(in, 1);
            dup2(err, 2);
            if (fileLimit != 0) {
                rlimit files{fileLimit, fileLimit};
                setrlimit(RLIMIT_NOFILE, &files);
            }
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        Eventually([&] {
            // A server that cannot start ends at once.
            int status = 0;
            if (waitpid(Pid, &status, WNOHANG) == Pid) {
                ExitStatus = status;
                Pid = -1;
                return true;
            }
            const std::string text = ReadFile(log);
            const size_t at = text.find("http://127.0.0.1:");
            if (at == std::string::npos) return false;
            Port = std::atoi(text.c_str() + at + 17);
            return Port > 0;
        });
    }
    // Stops the server and removes its scratch directory (links in it are
    // removed, never followed).
    ~Server() {
        if (Pid > 0) Stop(SIGTERM);
        std::error_code ignored;
        // Only a directory Scratch() made.
        if (Root.find("/korvelan_serve_") != std::string::npos)
            std::filesystem::remove_all(Root, ignored);
    }

    // Sends `sig` and waits for the server; its wait status (-1: it did
    // not end and was killed).
    int Stop(int sig) {
        if (Pid <= 0) return -1;
        kill(Pid, sig);
        int status = WaitFor(Pid, 20);
        if (status == -1) {
            kill(Pid, SIGKILL);
            waitpid(Pid, nullptr, 0);
        }
        Pid = -1;
        return status;
    }

    // The server's children now (session processes).
    std::vector<pid_t> Children() const {
        std::vector<pid_t> children;
        DIR* proc = opendir("/proc");
        if (proc == nullptr) return children;
        while (const dirent* entry = readdir(proc)) {
            const pid_t child = std::atoi(entry->d_name);
            if (child <= 0) continue;
            const std::string stat = ReadFile("/proc/" + std::string(entry->d_name) + "/stat");
            const size_t close = stat.rfind(')');
            if (close == std::string::npos) continue;
            int parent = 0;
            char state = 0;
            if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 &&
                parent == Pid && state != 'Z')
                children.push_back(child);
        }
        closedir(proc);
        return children;
    }

    // The session process working in data/ID.
    // The session processes by session: each runs in its own directory,
    // named by the session's id.  One walk through /proc for them all.
    std::map<std::string, pid_t> SessionProcesses() const {
        std::map<std::string, pid_t> byId;
        for (pid_t child : Children()) {
            char target[4096] = {};
            const std::string link = "/proc/" + std::to_string(child) + "/cwd";
            if (readlink(link.c_str(), target, sizeof target - 1) > 0)
                byId[std::filesystem::path(target).filename().string()] = child;
        }
        return byId;
    }

    pid_t SessionProcess(const std::string& id) const {
        const std::map<std::string, pid_t> byId = SessionProcesses();
        const auto found = byId.find(id);
        return found != byId.end() ? found->second : -1;
    }

    std::string Log() const { return ReadFile(Root + "/serve.log"); }

    std::string Root, Data;
    pid_t Pid = -1;
    int Port = 0;
    int ExitStatus = -1;  // the wait status of a server that ended by itself
};

inline void LimitSocket(tcp::socket& socket) {
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    timeval limit{kSocketSeconds, 0};
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

struct Answer {
    int Status = 0;                              // 0: no answer
    std::map<std::string, std::string> Headers;  // names in lower case (the last of a name)
    std::vector<std::string> SetCookies;         // every Set-Cookie, in order
    std::string Body;
    std::string Header(const std::string& name) const {
        auto it = Headers.find(name);
        return it == Headers.end() ? "" : it->second;
    }
};

// A request from the address `from` (any of 127.0.0.0/8, as another
// machine of the class would be); the Host field is the server's own
// unless `fields` gives one.
inline Answer Request(int port, http::verb verb, const std::string& target,
                      const std::vector<std::pair<std::string, std::string>>& fields = {},
                      const std::string& body = "", const std::string& from = "127.0.0.1") {
    Answer answer;
    try {
        asio::io_context io;
        tcp::socket socket(io);
        socket.open(tcp::v4());
        socket.bind(tcp::endpoint(asio::ip::make_address(from), 0));
        socket.connect(
            tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
        LimitSocket(socket);
        http::request<http::string_body> request{verb, target, 11};
        request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
        if (verb == http::verb::post)
            request.set(http::field::content_type, "application/x-www-form-urlencoded");
        for (const auto& [name, value] : fields) request.set(name, value);
        request.body() = body;
        request.prepare_payload();
        http::write(socket, request);
        beast::flat_buffer buffer;
        http::response_parser<http::string_body> parser;
        parser.body_limit(64 << 20);
        parser.skip(verb == http::verb::head);
        http::read(socket, buffer, parser);
        const auto& response = parser.get();
        answer.Status = static_cast<int>(response.result_int());
        for (const auto& field : response) {
            std::string name(field.name_string());
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            answer.Headers[name] = std::string(field.value());
            if (name == "set-cookie") answer.SetCookies.emplace_back(field.value());
        }
        answer.Body = response.body();
    } catch (const std::exception&) {
    }
    return answer;
}

inline Answer Get(int port, const std::string& target, const std::string& cookie = "") {
    if (cookie.empty()) return Request(port, http::verb::get, target);
    return Request(port, http::verb::get, target, {{"Cookie", cookie}});
}

// The page's own origin, which a new session's POST must carry.
inline std::string OriginOf(int port) {
    return "http://127.0.0.1:" + std::to_string(port);
}

// A new session as the page starts one: POST /new from the page's own
// origin.  `body`: the form's fields (the token when one is asked); a
// trainee's name is added when it gives none and no `cookie` names a
// trainee already.
inline Answer StartSession(int port, const std::string& body = "", const std::string& cookie = "") {
    std::vector<std::pair<std::string, std::string>> fields = {{"Origin", OriginOf(port)}};
    if (!cookie.empty()) fields.push_back({"Cookie", cookie});
    std::string form = body;
    if (cookie.find("korvelan-trainee=") == std::string::npos &&
        form.find("name=") == std::string::npos)
        form += std::string(form.empty() ? "" : "&") + "name=Trainee";
    return Request(port, http::verb::post, "/new", fields, form);
}

// The Cookie header a browser sends after `answer`: "NAME=VALUE" of each
// cookie it set, joined by "; " (a cleared one left out).
inline std::string CookieOf(const Answer& answer) {
    std::string cookies;
    for (const std::string& set : answer.SetCookies) {
        const std::string pair = set.substr(0, set.find(';'));
        if (pair.back() == '=') continue;
        cookies += (cookies.empty() ? "" : "; ") + pair;
    }
    return cookies;
}
// The value of cookie `name` in a Cookie header (the session's id by default).
inline std::string IdOf(const std::string& cookie, const std::string& name = "korvelan-session") {
    const size_t at = cookie.find(name + "=");
    if (at == std::string::npos) return "";
    const size_t from = at + name.size() + 1;
    return cookie.substr(from, cookie.find(';', from) - from);
}

// What a page knows of its session, from the messages it read.
struct PageState {
    std::string ScreenText;
    uint32_t Waits = 0;
    std::string Ended;
    std::vector<std::string> Files;
    bool Graphics = false;
    size_t Messages = 0;
    size_t Displays = 0;    // messages that changed the picture (cells or frame)
    size_t Malformed = 0;   // messages that did not parse
    size_t Bytes = 0;       // of every message read
    size_t FrameBytes = 0;  // of the Frame sections' payloads
    std::string Frame;      // the last Frame section's payload
};

// A Frame section's picture, inflated and unpacked as the page does.
struct FramePicture {
    int Width = 0, Height = 0;
    std::string Palette;  // 16 x RGB
    std::vector<uint8_t> Pixels;
};
inline bool DecodeFrame(const std::string& payload, FramePicture& picture) {
    constexpr size_t kHeader = 4 + 48;
    if (payload.size() < kHeader) return false;
    const auto* p = reinterpret_cast<const uint8_t*>(payload.data());
    picture.Width = static_cast<int>(host::wire::GetU16(p));
    picture.Height = static_cast<int>(host::wire::GetU16(p + 2));
    picture.Palette = payload.substr(4, 48);
    const size_t count = static_cast<size_t>(picture.Width) * picture.Height;
    std::string packed;
    return host::wire::InflateRuns(std::string_view(payload).substr(kHeader), count, &packed) &&
           host::wire::UnpackPixels(reinterpret_cast<const uint8_t*>(packed.data()), packed.size(),
                                    count, picture.Pixels);
}

class Page {
  public:
    // origin empty: the page's own; "-": none at all.  `target`: the
    // WebSocket's path (a teacher's watcher's is /teacher/ws/ID).
    Page(int port, const std::string& cookie, std::string origin = "",
         const std::string& target = "/ws")
        : Ws(Io) {
        if (origin.empty()) origin = "http://127.0.0.1:" + std::to_string(port);
        try {
            Ws.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"),
                                                  static_cast<unsigned short>(port)));
            LimitSocket(Ws.next_layer());
            Ws.set_option(websocket::stream_base::decorator([&](websocket::request_type& r) {
                if (!cookie.empty()) r.set(http::field::cookie, cookie);
                if (origin != "-") r.set(http::field::origin, origin);
            }));
            Ws.binary(true);
            Ws.handshake("127.0.0.1:" + std::to_string(port), target);
            IsOpen = true;
        } catch (const std::exception& e) {
            LastError = e.what();
        }
    }

    bool Open() const { return IsOpen; }
    const std::string& Error() const { return LastError; }
    const PageState& State() const { return Current; }
    websocket::stream<tcp::socket>& Socket() { return Ws; }

    bool SendWords(const std::vector<uint16_t>& words) {
        std::string bytes;
        for (uint16_t w : words) {
            bytes += static_cast<char>(w & 0xFF);
            bytes += static_cast<char>(w >> 8);
        }
        try {
            Ws.write(asio::buffer(bytes));
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    // Types `keys` (plain characters, '\r' for Enter) one at a time, each
    // when the program waits for it, as a person would.
    bool Type(const std::string& keys) {
        for (char c : keys) {
            const uint32_t before = Current.Waits;
            const uint16_t word =
                c == '\r' ? 0x1C0D : host::KeyWordForChar(static_cast<uint8_t>(c));
            if (!SendWords({word})) return false;
            if (!ReadUntil(
                    [&](const PageState& s) { return s.Waits > before || !s.Ended.empty(); }))
                return false;
        }
        return true;
    }

    // Reads messages until `done` holds; false when the connection ends or
    // the time limit of a read passes first.
    bool ReadUntil(const std::function<bool(const PageState&)>& done) {
        while (!done(Current)) {
            beast::flat_buffer buffer;
            if (!ReadOne(buffer)) {
                IsOpen = false;
                return false;
            }
            Take(beast::buffers_to_string(buffer.data()));
        }
        return true;
    }

  private:
    // One message within the time limit.  Asynchronous with a deadline: a
    // blocking read would wait forever, as Asio polls again without a
    // limit when the socket's receive timeout ends a read.
    bool ReadOne(beast::flat_buffer& buffer) {
        bool finished = false;
        beast::error_code result;
        Ws.async_read(buffer, [&](beast::error_code ec, size_t) {
            finished = true;
            result = ec;
        });
        Io.restart();
        Io.run_for(std::chrono::seconds(kSocketSeconds));
        if (!finished) {
            beast::error_code ignored;
            Ws.next_layer().close(ignored);
            Io.restart();
            Io.run();  // the read ends on the closed socket
            LastError = "no message within " + std::to_string(kSocketSeconds) + " s";
            return false;
        }
        if (result) LastError = result.message();
        return !result;
    }

    void Take(const std::string& message) {
        Current.Bytes += message.size();
        std::vector<serve::ParsedSection> sections;
        if (!serve::ParseUpdate(message, sections)) {
            ++Current.Malformed;
            return;
        }
        ++Current.Messages;
        for (const auto& s : sections)
            if (s.Kind == serve::Section::Cells || s.Kind == serve::Section::Frame) {
                ++Current.Displays;
                break;
            }
        for (const auto& s : sections) {
            switch (s.Kind) {
                case serve::Section::Text:
                    Current.ScreenText = s.Payload;
                    break;
                case serve::Section::Waiting:
                    Current.Waits =
                        host::wire::GetU32(reinterpret_cast<const uint8_t*>(s.Payload.data()));
                    break;
                case serve::Section::Ended:
                    Current.Ended = s.Payload;
                    break;
                case serve::Section::Frame:
                    Current.Graphics = true;
                    Current.FrameBytes += s.Payload.size();
                    Current.Frame = s.Payload;
                    break;
                case serve::Section::Cells:
                    Current.Graphics = false;
                    break;
                case serve::Section::Files: {
                    Current.Files.clear();
                    std::istringstream lines(s.Payload);
                    for (std::string line; std::getline(lines, line);)
                        Current.Files.push_back(line);
                    break;
                }
                default:
                    break;
            }
        }
    }

    asio::io_context Io;
    websocket::stream<tcp::socket> Ws;
    bool IsOpen = false;
    std::string LastError;
    PageState Current;
};

// The keys of the dialogue with every default but the report name and the
// seed 7 ('\r' is Enter); the program then waits at the main menu.
inline std::string Dialogue(const std::string& reportName = "") {
    return " " + reportName + "\r\r\r\r\r\r\r\r\r7\r ";
}

}  // namespace serve_client
