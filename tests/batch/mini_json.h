// A small JSON reader for checking the batch command's summaries.
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace batch_test {

// Turns JSON text into a tree of values that tests can index by name. The reader keeps one
// position in the text: Value looks at the next character, picks the kind, and calls itself for
// the contents of arrays and objects. The helpers move the position past what they accept, and a
// false from one of them is passed up until Read returns nullopt. Use a reader for one Read, since
// the position is not set back.
struct Json {
    enum class Kind { Null, Number, String, Bool, Array, Object } Type = Kind::Null;
    double Number = 0.0;
    std::string Text;
    bool Flag = false;
    std::vector<Json> Items;
    std::map<std::string, Json> Members;

    const Json& operator[](const std::string& key) const {
        // One shared Null value stands for absent names, so the returned reference stays valid and
        // lookups can be chained through a member that is not there.
        static const Json missing;
        const auto it = Members.find(key);
        return it == Members.end() ? missing : it->second;
    }
    bool IsNull() const { return Type == Kind::Null; }
};

// Parses `text` completely; nullopt on any syntax error.
class JsonReader {
  public:
    explicit JsonReader(const std::string& text) : Source(text) {}
    std::optional<Json> Read() {
        Json value;
        if (!Value(value)) return std::nullopt;
        Blank();
        // Text left over after the first value is an error, so a summary followed by stray output
        // does not pass.
        if (At != Source.size()) return std::nullopt;
        return value;
    }

  private:
    void Blank() {
        while (At < Source.size() && (Source[At] == ' ' || Source[At] == '\n' ||
                                      Source[At] == '\t' || Source[At] == '\r'))
            ++At;
    }
    // Moves on only if the whole word matches, so the caller can try the next word from the same
    // place.
    bool Word(const char* word) {
        const std::string w(word);
        if (Source.compare(At, w.size(), w) != 0) return false;
        At += w.size();
        return true;
    }
    bool String(std::string& out) {
        if (At >= Source.size() || Source[At] != '"') return false;
        ++At;
        while (At < Source.size() && Source[At] != '"') {
            // The backslash is dropped and the character after it is taken as it stands, so an
            // escaped quote does not end the string.
            if (Source[At] == '\\') ++At;
            if (At < Source.size()) out += Source[At++];
        }
        if (At >= Source.size()) return false;
        ++At;
        return true;
    }
    bool Value(Json& v) {
        Blank();
        if (At >= Source.size()) return false;
        const char ch = Source[At];
        if (ch == '{') {
            v.Type = Json::Kind::Object;
            ++At;
            Blank();
            if (At < Source.size() && Source[At] == '}') return ++At, true;
            for (;;) {
                Blank();
                std::string key;
                if (!String(key)) return false;
                Blank();
                if (At >= Source.size() || Source[At++] != ':') return false;
                if (!Value(v.Members[key])) return false;
                Blank();
                if (At < Source.size() && Source[At] == ',') {
                    ++At;
                    continue;
                }
                return At < Source.size() && Source[At++] == '}';
            }
        }
        if (ch == '[') {
            v.Type = Json::Kind::Array;
            ++At;
            Blank();
            if (At < Source.size() && Source[At] == ']') return ++At, true;
            for (;;) {
                // The item is added first and filled in place. After a trailing comma the next
                // character is the bracket, which starts no value, so the array is refused.
                v.Items.emplace_back();
                if (!Value(v.Items.back())) return false;
                Blank();
                if (At < Source.size() && Source[At] == ',') {
                    ++At;
                    continue;
                }
                return At < Source.size() && Source[At++] == ']';
            }
        }
        if (ch == '"') {
            v.Type = Json::Kind::String;
            return String(v.Text);
        }
        if (Word("null")) return true;
        if (Word("true") || Word("false")) {
            v.Type = Json::Kind::Bool;
            // The position is just past the word, and of the two words only true ends in "ue".
            v.Flag = Source[At - 1] == 'e' && Source[At - 2] == 'u';
            return true;
        }
        char* end = nullptr;
        v.Type = Json::Kind::Number;
        v.Number = std::strtod(Source.c_str() + At, &end);
        // No characters used means that no number starts here, which also catches unknown words.
        if (end == Source.c_str() + At) return false;
        At = static_cast<size_t>(end - Source.c_str());
        return true;
    }

    // Held by reference, so the text must outlive the reader.
    const std::string& Source;
    size_t At = 0;
};

}  // namespace batch_test
