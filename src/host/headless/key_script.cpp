/*
 * Turns the text of a key script into a list of steps and stops at the first fault. ParseKeyScript
 * walks the text once: a brace opens a directive, a key name or a raw hex word, and other text is
 * decoded from UTF-8, mapped to a code page 437 byte and then to a key word. An {Ahead} waits in a
 * local flag until the next key takes it. Error offsets count bytes, not characters.
 */
#include "host/headless/key_script.h"

#include <charconv>
#include <optional>

#include "host/keys.h"

namespace host {
namespace {

// Decodes one UTF-8 sequence at text[pos]; returns its length, 0 when the
// bytes there are not valid UTF-8.
size_t DecodeUtf8(std::string_view text, size_t pos, char32_t& codePoint) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    // `pos` must lie inside the text: the lead byte is read before any length check.
    const unsigned char lead = byte(pos);
    size_t length = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (pos + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) return 0;
        // A continuation byte adds six bits: C3h A9h starts with 3 and gives (3 << 6) | 29h = E9h,
        // the letter e with an acute accent.
        codePoint = (codePoint << 6) | (byte(pos + i) & 0x3F);
    }
    return length;
}

std::optional<uint16_t> RawKeyWord(std::string_view hex) {
    if (hex.empty() || hex.size() > 4) return std::nullopt;
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
    // from_chars stops at the first character that is no hex digit and still reports success, so
    // without the end test 2EG would pass as 2Eh.
    if (ec != std::errc() || end != hex.data() + hex.size()) return std::nullopt;
    return static_cast<uint16_t>(value);
}

}  // namespace

bool ParseKeyScript(std::string_view text, std::vector<ScriptStep>& steps, std::string& error) {
    steps.clear();
    bool ahead = false;
    size_t aheadAt = 0;
    // A key takes the pending {Ahead} mark and clears it, so the mark covers one key and no more.
    const auto addKey = [&](uint16_t key) {
        steps.push_back({ScriptStep::Kind::Key, key, ahead});
        ahead = false;
    };

    size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == '\n' || c == '\r') {
            ++pos;
            continue;
        }
        // Tested before the single brace, or {{ would be searched for a closing brace and read as
        // a name.
        if (c == '{' && pos + 1 < text.size() && text[pos + 1] == '{') {
            addKey(KeyWordForChar('{'));
            pos += 2;
            continue;
        }
        if (c == '{') {
            const size_t close = text.find('}', pos + 1);
            if (close == std::string_view::npos) {
                error = "unclosed '{' at offset " + std::to_string(pos);
                return false;
            }
            const std::string_view name = text.substr(pos + 1, close - pos - 1);
            const std::string lower = AsciiLower(name);
            if (lower == "ahead") {
                if (ahead) {
                    error = "{Ahead} twice at offset " + std::to_string(pos);
                    return false;
                }
                ahead = true;
                aheadAt = pos;
            } else if (lower == "hold") {
                if (ahead) break;  // reported below: {Ahead} needs a key
                steps.push_back({ScriptStep::Kind::Hold, 0, false});
            } else if (!name.empty() && name[0] == '#') {
                const std::optional<uint16_t> key = RawKeyWord(name.substr(1));
                if (!key) {
                    error = "bad key word {" + std::string(name) + "} at offset " +
                            std::to_string(pos) + " (up to four hex digits after #)";
                    return false;
                }
                addKey(*key);
            } else if (const std::optional<uint16_t> key = KeyWordForName(name)) {
                addKey(*key);
            } else {
                error =
                    "unknown key name {" + std::string(name) + "} at offset " + std::to_string(pos);
                return false;
            }
            pos = close + 1;
            continue;
        }
        // A closing brace outside a name lands here and is typed as it is.
        char32_t codePoint = 0;
        const size_t length = DecodeUtf8(text, pos, codePoint);
        if (length == 0) {
            error = "not UTF-8 text at offset " + std::to_string(pos);
            return false;
        }
        if (codePoint < 0x80) {
            addKey(KeyWordForChar(static_cast<uint8_t>(codePoint)));
        } else if (const std::optional<uint8_t> byte = Cp437ForUnicode(codePoint)) {
            addKey(KeyWordForChar(*byte));
        } else {
            error = "character at offset " + std::to_string(pos) + " has no code page 437 form";
            return false;
        }
        pos += length;
    }
    // A {Hold} after {Ahead} also ends here. Line breaks between {Ahead} and its key do no harm,
    // as they leave the flag alone.
    if (ahead) {
        error = "{Ahead} at offset " + std::to_string(aheadAt) + " is not followed by a key";
        return false;
    }
    return true;
}

}  // namespace host
