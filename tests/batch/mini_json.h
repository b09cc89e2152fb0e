// A small JSON reader for checking the batch command's summaries.
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace batch_test {

struct Json {
    enum class Kind { Null, Number, String, Bool, Array, Object } kind = Kind::Null;
    double number = 0.0;
    std::string text;
    bool flag = false;
    std::vector<Json> items;
    std::map<std::string, Json> members;

    const Json& operator[](const std::string& key) const {
        static const Json missing;
        const auto it = members.find(key);
        return it == members.end() ? missing : it->second;
    }
    bool IsNull() const { return kind == Kind::Null; }
};

// Parses `text` completely; nullopt on any syntax error.
class JsonReader {
  public:
    explicit JsonReader(const std::string& text) : s_(text) {}
    std::optional<Json> Read() {
        Json value;
        if (!Value(value)) return std::nullopt;
        Blank();
        if (at_ != s_.size()) return std::nullopt;
        return value;
    }

  private:
    void Blank() {
        while (at_ < s_.size() &&
               (s_[at_] == ' ' || s_[at_] == '\n' || s_[at_] == '\t' || s_[at_] == '\r'))
            ++at_;
    }
    bool Word(const char* word) {
        const std::string w(word);
        if (s_.compare(at_, w.size(), w) != 0) return false;
        at_ += w.size();
        return true;
    }
    bool String(std::string& out) {
        if (at_ >= s_.size() || s_[at_] != '"') return false;
        ++at_;
        while (at_ < s_.size() && s_[at_] != '"') {
            if (s_[at_] == '\\') ++at_;
            if (at_ < s_.size()) out += s_[at_++];
        }
        if (at_ >= s_.size()) return false;
        ++at_;
        return true;
    }
    bool Value(Json& v) {
        Blank();
        if (at_ >= s_.size()) return false;
        const char ch = s_[at_];
        if (ch == '{') {
            v.kind = Json::Kind::Object;
            ++at_;
            Blank();
            if (at_ < s_.size() && s_[at_] == '}') return ++at_, true;
            for (;;) {
                Blank();
                std::string key;
                if (!String(key)) return false;
                Blank();
                if (at_ >= s_.size() || s_[at_++] != ':') return false;
                if (!Value(v.members[key])) return false;
                Blank();
                if (at_ < s_.size() && s_[at_] == ',') {
                    ++at_;
                    continue;
                }
                return at_ < s_.size() && s_[at_++] == '}';
            }
        }
        if (ch == '[') {
            v.kind = Json::Kind::Array;
            ++at_;
            Blank();
            if (at_ < s_.size() && s_[at_] == ']') return ++at_, true;
            for (;;) {
                v.items.emplace_back();
                if (!Value(v.items.back())) return false;
                Blank();
                if (at_ < s_.size() && s_[at_] == ',') {
                    ++at_;
                    continue;
                }
                return at_ < s_.size() && s_[at_++] == ']';
            }
        }
        if (ch == '"') {
            v.kind = Json::Kind::String;
            return String(v.text);
        }
        if (Word("null")) return true;
        if (Word("true") || Word("false")) {
            v.kind = Json::Kind::Bool;
            v.flag = s_[at_ - 1] == 'e' && s_[at_ - 2] == 'u';
            return true;
        }
        char* end = nullptr;
        v.kind = Json::Kind::Number;
        v.number = std::strtod(s_.c_str() + at_, &end);
        if (end == s_.c_str() + at_) return false;
        at_ = static_cast<size_t>(end - s_.c_str());
        return true;
    }

    const std::string& s_;
    size_t at_ = 0;
};

}  // namespace batch_test
