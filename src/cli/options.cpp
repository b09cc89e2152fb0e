/*
 * Reads arguments against a table of options and writes the help from the same table. Parse fills
 * a CommandLine whose entries point back into that table, so the table must outlive it; FindId and
 * AllId follow those pointers to compare ids.
 */
#include "cli/options.h"

#include <algorithm>

#include "cli/printable.h"

namespace cli {

// For a repeatable option this is the first occurrence. The pointer leads into Options and is good
// only until that vector changes.
const Given* CommandLine::FindId(int id) const {
    for (const Given& given : Options) {
        if (given.Spec->Id == id) return &given;
    }
    return nullptr;
}

std::vector<std::string> CommandLine::AllId(int id) const {
    std::vector<std::string> values;
    for (const Given& given : Options) {
        if (given.Spec->Id == id) values.push_back(given.Value);
    }
    return values;
}

// Each option is compared only with those before it, which covers every pair once. The string_view
// makes the names compare as text, not as pointers, and a Short of 0 may recur because it means
// none.
bool Distinct(std::span<const Option> options) {
    for (size_t i = 0; i < options.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            const Option& a = options[i];
            const Option& b = options[j];
            if (a.Id == b.Id || std::string_view(a.Name) == b.Name ||
                (a.Short != 0 && a.Short == b.Short))
                return false;
        }
    }
    return true;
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

// `out` is appended to, not cleared: entries already in it count as given, and after a fault it
// keeps what was read before.
bool Parse(const std::vector<std::string>& args, std::span<const Option> options, CommandLine& out,
           std::string& error) {
    bool operandsOnly = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument is an operand too, and the size test keeps arg[1] below within the
        // text.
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
            // Without '=', `equals` is npos and substr takes the whole argument. "--top=" still
            // counts as having a value, an empty one.
            given.Written = arg.substr(0, equals);
            if (equals != std::string::npos) {
                given.Value = arg.substr(equals + 1);
                inlineValue = true;
            }
            given.Spec = ByLongName(options, std::string_view(given.Written).substr(2));
        } else {
            // All that follows the letter is the value: "-n5" gives "5" and "-n=5" gives "=5".
            // One-letter options therefore cannot be bundled.
            given.Written = arg.substr(0, 2);
            given.Spec = ByShortName(options, arg[1]);
            if (arg.size() > 2) {
                given.Value = arg.substr(2);
                inlineValue = true;
            }
        }
        if (given.Spec == nullptr) {
            // Escaping is needed here because the name matched nothing; the later messages print
            // names equal to a table entry.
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
            // The next argument is taken whatever it looks like, even "--" or another option, and
            // the increment keeps the loop from reading it again.
            given.Value = args[++i];
        }
        if (!given.Spec->Repeatable &&
            std::any_of(out.Options.begin(), out.Options.end(),
                        [&](const Given& earlier) { return earlier.Spec == given.Spec; })) {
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

// At least two spaces separate the parts: with column 20, a left part of 18 characters is padded
// by two, and one of 19 moves the text to the next line.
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
