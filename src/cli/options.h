// One way to read a command line for every program of the project: a table
// of options, read into what was given, and the same table writing the
// options' part of --help.  Every program reports a bad command line in the
// same words: "unknown option --x", "option --x needs a value", "option --x
// takes no value", "--x given twice" and "unexpected argument 'x'".
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct Option {
    const char* Name;             // the long name, without "--"
    char Short = 0;               // the one-letter name, 0 for none
    const char* Value = nullptr;  // the value's name in --help; null: the option takes none
    const char* Help = "";        // its lines of --help, '\n' between them
    bool Repeatable = false;      // may be given more than once, every value kept
    int Id = 0;                   // for the program's own use
    bool Internal = false;        // read as any other, but left out of --help
};

// An option as it was given.
struct Given {
    const Option* Spec;   // into the table that was read with
    std::string Written;  // as it appeared, for messages: "--top" or "-n"
    std::string Value;    // empty for an option without one
};

struct CommandLine {
    std::vector<Given> Options;         // in the order given
    std::vector<std::string> Operands;  // every other argument, in order

    // The option given by that long name, or null.
    const Given* Find(std::string_view name) const;
    bool Has(std::string_view name) const { return Find(name) != nullptr; }
    // Every value of a repeatable option, in order.
    std::vector<std::string> All(std::string_view name) const;
};

// Reads "--name value", "--name=value", "-x value" and "-xvalue"; "-" alone
// is an operand and "--" makes every later argument one.  An option that is
// not repeatable may be given once (by either name).  False with a one-line
// message in `error` at the first fault.
bool Parse(const std::vector<std::string>& args, std::span<const Option> options, CommandLine& out,
           std::string& error);

// `text` for a terminal: control bytes (a NUL, an escape, a line break),
// C1 controls and bytes that are not UTF-8 written as \xNN, so that a name
// or what a command said cannot cut the message or move the cursor; UTF-8
// text stays as it is.  Lines::Keep keeps line breaks and tabs (text of
// several lines).
enum class Lines { Escape, Keep };
std::string Printable(std::string_view text, Lines lines = Lines::Escape);

// The "unexpected argument 'x'" message for the first operand; false when
// there is none.
bool NoOperands(const CommandLine& line, std::string& error);

// The options' lines of --help: "  -x, --name VALUE" and the help text from
// `column` on (on a line of its own, indented to the column, when the left
// part reaches it), its later lines indented to the column.
std::string HelpLines(std::span<const Option> options, size_t column);

}  // namespace cli
