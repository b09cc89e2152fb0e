#include "cli/options.h"

#include <algorithm>
#include <cstdio>

namespace cli {

const Given* CommandLine::Find(std::string_view name) const {
    for (const Given& given : Options) {
        if (name == given.Spec->Name) return &given;
    }
    return nullptr;
}

std::vector<std::string> CommandLine::All(std::string_view name) const {
    std::vector<std::string> values;
    for (const Given& given : Options) {
        if (name == given.Spec->Name) values.push_back(given.Value);
    }
    return values;
}

namespace {

// Length of the UTF-8 sequence at `text[i]` that shows as a printable
// character (no C1 control), else 0.
size_t PrintableUtf8(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    char32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates, past Unicode and the C1 controls.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF ||
        (code >= 0x80 && code <= 0x9F))
        return 0;
    return length;
}

}  // namespace

std::string Printable(std::string_view text, Lines lines) {
    std::string shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool kept = lines == Lines::Keep && (c == '\n' || c == '\t');
        if (kept || (c >= 0x20 && c < 0x7F)) {
            shown += static_cast<char>(c);
            ++i;
            continue;
        }
        if (const size_t length = PrintableUtf8(text, i); length > 0) {
            shown.append(text.substr(i, length));
            i += length;
            continue;
        }
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
        shown += escaped;
        ++i;
    }
    return shown;
}

namespace {

const Option* ByLongName(std::span<const Option> options, std::string_view name) {
    for (const Option& option : options) {
        if (name == option.Name) return &option;
    }
    return nullptr;
}

const Option* ByShortName(std::span<const Option> options, char name) {
    for (const Option& option : options) {
        if (option.Short != 0 && option.Short == name) return &option;
    }
    return nullptr;
}

}  // namespace

bool Parse(const std::vector<std::string>& args, std::span<const Option> options, CommandLine& out,
           std::string& error) {
    bool operandsOnly = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (operandsOnly || arg.size() < 2 || arg[0] != '-') {
            out.Operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            operandsOnly = true;
            continue;
        }
        Given given{nullptr, {}, {}};
        bool inlineValue = false;
        if (arg[1] == '-') {
            const size_t equals = arg.find('=');
            given.Written = arg.substr(0, equals);
            if (equals != std::string::npos) {
                given.Value = arg.substr(equals + 1);
                inlineValue = true;
            }
            given.Spec = ByLongName(options, std::string_view(given.Written).substr(2));
        } else {
            given.Written = arg.substr(0, 2);
            given.Spec = ByShortName(options, arg[1]);
            if (arg.size() > 2) {
                given.Value = arg.substr(2);
                inlineValue = true;
            }
        }
        if (given.Spec == nullptr) {
            error = "unknown option " + Printable(given.Written);
            return false;
        }
        if (given.Spec->Value == nullptr && inlineValue) {
            error = "option " + given.Written + " takes no value";
            return false;
        }
        if (given.Spec->Value != nullptr && !inlineValue) {
            if (i + 1 >= args.size()) {
                error = "option " + given.Written + " needs a value";
                return false;
            }
            given.Value = args[++i];
        }
        if (!given.Spec->Repeatable && out.Find(given.Spec->Name) != nullptr) {
            error = std::string("--") + given.Spec->Name + " given twice";
            return false;
        }
        out.Options.push_back(std::move(given));
    }
    return true;
}

bool NoOperands(const CommandLine& line, std::string& error) {
    if (line.Operands.empty()) return true;
    error = "unexpected argument '" + Printable(line.Operands.front()) + "'";
    return false;
}

std::string HelpLines(std::span<const Option> options, size_t column) {
    std::string out;
    for (const Option& option : options) {
        if (option.Internal) continue;
        std::string left = "  ";
        if (option.Short != 0) left += std::string("-") + option.Short + ", ";
        left += std::string("--") + option.Name;
        if (option.Value != nullptr) left += std::string(" ") + option.Value;
        // A left part that reaches the column puts the text on a line of its own.
        if (left.size() + 1 >= column)
            out += left + "\n" + std::string(column, ' ');
        else
            out += left + std::string(column - left.size(), ' ');
        for (const char* c = option.Help; *c != '\0'; ++c) {
            out += *c;
            if (*c == '\n') out += std::string(column, ' ');
        }
        out += '\n';
    }
    return out;
}

}  // namespace cli
