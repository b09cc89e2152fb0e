// One way to read a command line for every program of the project: a table
// of options, read into what was given, and the same table writing the
// options' part of --help.  Every program reports a bad command line in the
// same words: "unknown option --x", "option --x needs a value", "option --x
// takes no value", "--x given twice" and "unexpected argument 'x'".
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace cli {

struct Option {
    const char* Name;             // the long name, without "--"
    char Short = 0;               // the one-letter name, 0 for none
    const char* Value = nullptr;  // the value's name in --help; null: the option takes none
    const char* Help = "";        // its lines of --help, '\n' between them
    bool Repeatable = false;      // may be given more than once, every value kept
    int Id = 0;                   // what the program looks the option up by: one per option
    bool Internal = false;        // read as any other, but left out of --help
};

// An option's id from the program's enum of its options.
template <typename E>
requires std::is_enum_v<E>
constexpr int IdOf(E id) {
    return static_cast<int>(id);
}

// An option as it was given.
struct Given {
    const Option* Spec;   // into the table that was read with
    std::string Written;  // as it appeared, for messages: "--top" or "-n"
    std::string Value;    // empty for an option without one
};

struct CommandLine {
    std::vector<Given> Options;         // in the order given
    std::vector<std::string> Operands;  // every other argument, in order

    // The option given with that id, or null.  Looked up by the program's
    // enum, never by name, so that a misspelt option does not compile.
    template <typename E>
    requires std::is_enum_v<E>
    const Given* Find(E id) const { return FindId(IdOf(id)); }
    template <typename E>
    requires std::is_enum_v<E>
    bool Has(E id) const { return FindId(IdOf(id)) != nullptr; }
    // Every value of a repeatable option, in order.
    template <typename E>
    requires std::is_enum_v<E> std::vector<std::string> All(E id)
    const { return AllId(IdOf(id)); }

    const Given* FindId(int id) const;
    std::vector<std::string> AllId(int id) const;
};

// True when no two options of the table share an id, a long name or a
// one-letter name.
bool Distinct(std::span<const Option> options);

// Reads "--name value", "--name=value", "-x value" and "-xvalue"; "-" alone
// is an operand and "--" makes every later argument one.  An option that is
// not repeatable may be given once (by either name).  False with a one-line
// message in `error` at the first fault.
bool Parse(const std::vector<std::string>& args, std::span<const Option> options, CommandLine& out,
           std::string& error);

// The "unexpected argument 'x'" message for the first operand; false when
// there is none.
bool NoOperands(const CommandLine& line, std::string& error);

// The options' lines of --help: "  -x, --name VALUE" and the help text from
// `column` on (on a line of its own, indented to the column, when the left
// part reaches it), its later lines indented to the column.
std::string HelpLines(std::span<const Option> options, size_t column);

}  // namespace cli
