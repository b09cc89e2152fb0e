// The shared option table: every form of option, every fault in the words
// all three programs use, and the --help lines it writes.
#include "cli/options.h"

#include <gtest/gtest.h>

namespace {

// cli::IdOf turns these into the Id values held in kTable, and the typed lookups such as
// line.Find(Id::Size) take the enumerator itself, so the tests never write a raw number for a
// table entry.
enum class Id { Size, Json, File, Help, Fd };

// An entry with a Value placeholder takes a value and one without is a flag. Only "file" may be
// given more than once, and "json", "file" and "fd" have no letter. The expected strings below
// depend on these differences, so changing an entry here changes the cases.
constexpr cli::Option kTable[] = {
    {.Name = "size", .Short = 'n', .Value = "N", .Help = "the size", .Id = cli::IdOf(Id::Size)},
    {.Name = "json", .Help = "as JSON", .Id = cli::IdOf(Id::Json)},
    {.Name = "file",
     .Value = "FILE",
     .Help = "a file\nread first",
     .Repeatable = true,
     .Id = cli::IdOf(Id::File)},
    {.Name = "help", .Short = 'h', .Help = "this text", .Id = cli::IdOf(Id::Help)},
    {.Name = "fd",
     .Value = "FD",
     .Help = "for another program",
     .Id = cli::IdOf(Id::Fd),
     .Internal = true},
};

// What a command line read into, written out: "name=value" per option and
// "[operand]" per operand, or the error.
std::string Read(const std::vector<std::string>& args) {
    // Options are written before operands, whatever their order on the command line. That is why
    // "a --json -" comes out as "json= [a] [-] ", and why a flag shows an empty value after its
    // equals sign.
    cli::CommandLine line;
    std::string error;
    if (!cli::Parse(args, kTable, line, error)) return "error: " + error;
    std::string out;
    for (const cli::Given& g : line.Options) out += g.Spec->Name + ("=" + g.Value) + " ";
    for (const std::string& operand : line.Operands) out += "[" + operand + "] ";
    return out;
}

// An option that needs a value takes the next word even if it starts with a dash, so "-n -5" is
// size -5. For an unknown short word only the letter is reported: "-zed" gives "-z". A repeat is
// reported by the long name, even when one of the two was written "-n".
TEST(OptionTable, ReadsEveryFormAndSaysWhatIsWrong) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string read;
    } cases[] = {
        {"long, value apart", {"--size", "5"}, "size=5 "},
        {"long, value joined", {"--size=5"}, "size=5 "},
        {"long, empty value joined", {"--size="}, "size= "},
        {"short, value apart", {"-n", "5"}, "size=5 "},
        {"short, value joined", {"-n5"}, "size=5 "},
        {"value that looks like an option", {"-n", "-5"}, "size=-5 "},
        {"flag", {"--json"}, "json= "},
        {"operands anywhere", {"a", "--json", "-"}, "json= [a] [-] "},
        {"double dash ends the options", {"--", "--json", "-n"}, "[--json] [-n] "},
        {"repeatable option", {"--file", "a", "--file=b"}, "file=a file=b "},
        {"unknown long", {"--colour"}, "error: unknown option --colour"},
        {"unknown long with value", {"--colour=red"}, "error: unknown option --colour"},
        {"unknown short", {"-zed"}, "error: unknown option -z"},
        {"prefix is not a name", {"--js"}, "error: unknown option --js"},
        {"missing value", {"--size"}, "error: option --size needs a value"},
        {"missing short value", {"-n"}, "error: option -n needs a value"},
        {"value on a flag", {"--json=yes"}, "error: option --json takes no value"},
        {"value on a short flag", {"-hx"}, "error: option -h takes no value"},
        {"twice by one name", {"--json", "--json"}, "error: --json given twice"},
        {"control bytes shown escaped", {"--a\x1b[2J\n"}, "error: unknown option --a\\x1B[2J\\x0A"},
        {"twice by both names", {"-n", "1", "--size", "2"}, "error: --size given twice"},
    };
    for (const auto& c : cases) EXPECT_EQ(Read(c.args), c.read) << c.name;
}

TEST(OptionTable, FindsTheOptionAndRefusesOperandsWhenAsked) {
    cli::CommandLine line;
    std::string error;
    // The options stand around each other so that All has to collect "a" and "b" across the "-n 3"
    // between them, in the order given.
    ASSERT_TRUE(cli::Parse({"--file", "a", "-n", "3", "--file", "b", "x"}, kTable, line, error));
    ASSERT_NE(line.Find(Id::Size), nullptr);
    // Written keeps the spelling from the command line, here the letter, although the lookup goes
    // by id.
    EXPECT_EQ(line.Find(Id::Size)->Written, "-n");
    EXPECT_FALSE(line.Has(Id::Json));
    EXPECT_EQ(line.All(Id::File), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(cli::NoOperands(line, error));
    EXPECT_EQ(error, "unexpected argument 'x'");
    // The explicit length 3 keeps the NUL inside the string. Built from the literal alone it would
    // end after "a", and the escaping of the byte would not be tested.
    line.Operands = {std::string("a\0b", 3)};
    EXPECT_FALSE(cli::NoOperands(line, error));
    EXPECT_EQ(error, "unexpected argument 'a\\x00b'");
}

TEST(OptionTable, TellsATableWithTwoOptionsAlike) {
    EXPECT_TRUE(cli::Distinct(kTable));
    const struct {
        const char* name;
        cli::Option second;
    } cases[] = {
        {"same id", {.Name = "other", .Id = cli::IdOf(Id::Size)}},
        {"same long name", {.Name = "size", .Id = 9}},
        {"same letter", {.Name = "other", .Short = 'n', .Id = 9}},
    };
    for (const auto& c : cases) {
        // Each second option repeats just one property of the "size" entry, so a case fails if
        // Distinct stops comparing that one property.
        const cli::Option table[] = {kTable[0], c.second};
        EXPECT_FALSE(cli::Distinct(table)) << c.name;
    }
    // Neither option sets Short, so both hold the same default. That shared default must not count
    // as a shared letter.
    const cli::Option letterless[] = {{.Name = "a", .Id = 1}, {.Name = "b", .Id = 2}};
    EXPECT_TRUE(cli::Distinct(letterless));
}

TEST(OptionTable, WritesHelpLinesAtTheColumn) {
    // The longest left part, "  -n, --size N", is 14 characters, so column 16 leaves two blanks
    // after it. The second line of a help text containing a newline is indented to the same
    // column.
    EXPECT_EQ(cli::HelpLines(kTable, 16),
              "  -n, --size N  the size\n"
              "  --json        as JSON\n"
              "  --file FILE   a file\n"
              "                read first\n"
              "  -h, --help    this text\n");
    // An internal option is read like the others but not offered.
    cli::CommandLine line;
    std::string error;
    ASSERT_TRUE(cli::Parse({"--fd", "3"}, kTable, line, error)) << error;
    EXPECT_EQ(line.Find(Id::Fd)->Value, "3");
    // A left part that reaches the column has its text on the next line.
    EXPECT_EQ(cli::HelpLines(std::span(kTable, 1), 8), "  -n, --size N\n        the size\n");
}

}  // namespace
