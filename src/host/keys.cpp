/*
 * Maps characters, key names and curses codes to 16-bit key words through constant tables. A
 * character is looked up among the control keys first, then in the US layout, and gets scan code 0
 * when neither has it. A name is tried as a fixed name, then as a function key, then as Ctrl- or
 * Alt- with one character, where Ctrl letters and Alt characters go back through the character
 * functions. Function keys from names and from curses meet in FunctionKey. Nothing is kept between
 * calls.
 */
#include "host/keys.h"

#include <curses.h>

#include <array>
#include <cctype>
#include <string>

#include "platform/machine.h"

namespace host {
namespace {

constexpr uint16_t Word(uint8_t scan, uint8_t ch) {
    return static_cast<uint16_t>((scan << 8) | ch);
}

// The US layout: scan code, character without Shift, character with Shift.
struct LayoutKey {
    uint8_t Scan;
    char Plain;
    char Shifted;
};

// Each character stands under one key only, so the first match in FindLayoutKey is the right one.
// KeyWordForChar relies on all 26 lower-case letters being here.
constexpr LayoutKey kLayout[] = {
    {0x02, '1', '!'}, {0x03, '2', '@'},  {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},
    {0x07, '6', '^'}, {0x08, '7', '&'},  {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'},
    {0x0C, '-', '_'}, {0x0D, '=', '+'},  {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'},
    {0x13, 'r', 'R'}, {0x14, 't', 'T'},  {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'},
    {0x18, 'o', 'O'}, {0x19, 'p', 'P'},  {0x1A, '[', '{'}, {0x1B, ']', '}'}, {0x1E, 'a', 'A'},
    {0x1F, 's', 'S'}, {0x20, 'd', 'D'},  {0x21, 'f', 'F'}, {0x22, 'g', 'G'}, {0x23, 'h', 'H'},
    {0x24, 'j', 'J'}, {0x25, 'k', 'K'},  {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'},
    {0x29, '`', '~'}, {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'}, {0x30, 'b', 'B'},  {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'},
    {0x34, '.', '>'}, {0x35, '/', '?'},  {0x39, ' ', ' '},
};

// Control characters that are keys of their own rather than Ctrl plus a
// letter; terminals send 7Fh for Backspace (those that send 08h say so in
// their description, see KeyWordForTerminalChar).
struct ControlKey {
    uint8_t Char;
    uint16_t Word;
};
// Searched before the Ctrl-letter rule in KeyWordForChar, so 09h gives Tab (0F09h) and not the
// scan code of the letter I.
constexpr ControlKey kControlKeys[] = {
    {0x00, 0x0300},  // Ctrl-@ / Ctrl-2
    {0x09, 0x0F09},  // Tab
    {0x0D, 0x1C0D},  // Enter
    {0x1B, 0x011B},  // Esc
    {0x1C, 0x2B1C},  // Ctrl-backslash
    {0x1D, 0x1B1D},  // Ctrl-]
    {0x1E, 0x071E},  // Ctrl-^ / Ctrl-6
    {0x1F, 0x0C1F},  // Ctrl-_ / Ctrl--
    {0x7F, 0x0E08},  // DEL from the terminal's Backspace key
};

const LayoutKey* FindLayoutKey(char ch) {
    for (const LayoutKey& key : kLayout)
        if (key.Plain == ch || key.Shifted == ch) return &key;
    return nullptr;
}

struct NamedKey {
    // Must be in lower case, because KeyWordForName compares it with a lower-cased copy of the
    // name.
    const char* Name;
    uint16_t Word;
};

// Names of keys that are not characters, and of the modified forms that
// cannot be derived from the layout table.
constexpr NamedKey kNamedKeys[] = {
    {"enter", 0x1C0D},      {"esc", 0x011B},       {"bksp", 0x0E08},      {"backspace", 0x0E08},
    {"tab", 0x0F09},        {"space", 0x3920},     {"up", 0x4800},        {"down", 0x5000},
    {"left", 0x4B00},       {"right", 0x4D00},     {"home", 0x4700},      {"end", 0x4F00},
    {"ins", 0x5200},        {"insert", 0x5200},    {"del", 0x5300},       {"delete", 0x5300},
    {"pgup", 0x4900},       {"pgdn", 0x5100},      {"shift-tab", 0x0F00}, {"ctrl-break", 0x0000},
    {"ctrl-enter", 0x1C0A}, {"ctrl-bksp", 0x0E7F}, {"ctrl-left", 0x7300}, {"ctrl-right", 0x7400},
    {"ctrl-home", 0x7700},  {"ctrl-end", 0x7500},  {"ctrl-pgup", 0x8400}, {"ctrl-pgdn", 0x7600},
    {"alt-enter", 0x1C00},  {"alt-esc", 0x0100},   {"alt-bksp", 0x0E00},  {"alt-tab", 0xA500},
};

// Function keys: scan codes of F1-F10 and F11-F12 per modifier.
struct FunctionRow {
    const char* Prefix;
    uint8_t F1;
    uint8_t F11;
};
// The row order matters: kRowOfGroup in KeyWordForCursesKey refers to these rows by index, and
// KeyWordForName loops over exactly four.
constexpr FunctionRow kFunctionRows[] = {
    {"", 0x3B, 0x85},
    {"shift-", 0x54, 0x87},
    {"ctrl-", 0x5E, 0x89},
    {"alt-", 0x68, 0x8B},
};

// Takes number from 1 to 12 and counts up from the row's two bases. Shift-F4 is 54h + 3 = 57h,
// giving 5700h; plain F12 is 85h + 1 = 86h, giving 8600h.
uint16_t FunctionKey(int row, int number) {
    const FunctionRow& r = kFunctionRows[row];
    uint8_t scan = number <= 10 ? static_cast<uint8_t>(r.F1 + number - 1)
                                : static_cast<uint8_t>(r.F11 + number - 11);
    return Word(scan, 0);
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

uint16_t KeyWordForChar(uint8_t ch) {
    for (const ControlKey& key : kControlKeys)
        if (key.Char == ch) return key.Word;
    if (ch >= 0x01 && ch <= 0x1A) {
        // Ctrl plus a letter: the letter's position, the control character.
        const LayoutKey* key = FindLayoutKey(static_cast<char>('a' + ch - 1));
        // 03h finds 'c' with scan code 2Eh and gives 2E03h. The pointer is not tested because the
        // layout table has every lower-case letter.
        return Word(key->Scan, ch);
    }
    if (ch < 0x80) {
        if (const LayoutKey* key = FindLayoutKey(static_cast<char>(ch))) return Word(key->Scan, ch);
    }
    // Only bytes from 80h up get here: the control table, the letter rule and the layout table
    // together cover everything below.
    return Word(0, ch);
}

uint16_t KeyWordForTerminalChar(uint8_t ch, bool backspaceSendsCtrlH) {
    // Without the flag 08h is Ctrl-H, 2308h.
    if (ch == 0x08 && backspaceSendsCtrlH) return 0x0E08;
    return KeyWordForChar(ch);
}

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

uint16_t KeyWordForAltChar(uint8_t ch) {
    // These keys are settled before the range test below, which would give the control characters
    // their plain key words. Space is listed because it keeps its character under Alt; the layout
    // path would return 3900h.
    switch (ch) {
        case 0x0D:
            return 0x1C00;
        case 0x1B:
            return 0x0100;
        case 0x08:
        case 0x7F:
            return 0x0E00;
        case 0x09:
            return 0xA500;
        case ' ':
            return 0x3920;
        default:
            break;
    }
    if (ch < 0x20 || ch >= 0x7F) return KeyWordForChar(ch);
    // Both characters of a key find the same entry, so '1' and '!' give the same result: 02h + 76h
    // = 78h, key word 7800h.
    const LayoutKey* key = FindLayoutKey(static_cast<char>(ch));
    if (key == nullptr) return KeyWordForChar(ch);
    // The top row moves its scan codes under Alt: 1..0, -, = give 78h..83h.
    if (key->Scan >= 0x02 && key->Scan <= 0x0D)
        return Word(static_cast<uint8_t>(key->Scan + 0x76), 0);
    return Word(key->Scan, 0);
}

std::optional<uint16_t> KeyWordForName(std::string_view name) {
    const std::string lower = AsciiLower(name);
    for (const NamedKey& key : kNamedKeys)
        if (lower == key.Name) return key.Word;

    for (int row = 0; row < 4; ++row) {
        const std::string prefix = std::string(kFunctionRows[row].Prefix) + "f";
        // A bare "Ctrl-F" or "Alt-F" equals the prefix and is skipped here, so that the
        // single-character forms below can take it as the letter F.
        if (!StartsWith(lower, prefix) || lower.size() == prefix.size()) continue;
        const std::string digits = lower.substr(prefix.size());
        // Only one or two digits without a leading zero pass, so std::stoi can neither throw nor
        // overflow. Numbers from 13 to 99 are turned down after it and end as no key name.
        if (digits.size() > 2 || digits[0] == '0' ||
            !std::isdigit(static_cast<unsigned char>(digits[0])) ||
            (digits.size() == 2 && !std::isdigit(static_cast<unsigned char>(digits[1]))))
            continue;
        const int number = std::stoi(digits);
        if (number >= 1 && number <= 12) return FunctionKey(row, number);
    }

    // Ctrl-<character> and Alt-<character>: one character after the prefix,
    // so the name is taken from what follows, not from the lower-cased copy.
    if (StartsWith(lower, "ctrl-") && name.size() == 6) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(name[5])));
        // The letter's position is its control character: Ctrl-C becomes 3 and then 2E03h. Ctrl-I
        // and Ctrl-M become 09h and 0Dh, and so give the words of Tab and Enter.
        if (c >= 'a' && c <= 'z') return KeyWordForChar(static_cast<uint8_t>(c - 'a' + 1));
        switch (c) {
            case '@':
            case '2':
                return 0x0300;
            case '[':
                // Given directly because KeyWordForChar(1Bh) would return the Esc key, 011Bh.
                return 0x1A1B;
            case '\\':
                return 0x2B1C;
            case ']':
                return 0x1B1D;
            case '^':
            case '6':
                return 0x071E;
            case '_':
            case '-':
                return 0x0C1F;
            default:
                return std::nullopt;
        }
    }
    if (StartsWith(lower, "alt-") && name.size() == 5) {
        const uint8_t c = static_cast<uint8_t>(name[4]);
        // Space, control characters and bytes from 7Fh up are refused, so the call below gets only
        // characters of the layout table.
        if (c > 0x20 && c < 0x7F) return KeyWordForAltChar(c);
    }
    return std::nullopt;
}

std::optional<uint16_t> KeyWordForCursesKey(int key) {
    // Several curses codes share a key word: the shifted arrows, Home, End, Ins and Del count as
    // the plain keys, and the keypad corners as Home, PgUp, End and PgDn.
    switch (key) {
        case KEY_UP:
        case KEY_SR:
            return 0x4800;
        case KEY_DOWN:
        case KEY_SF:
            return 0x5000;
        case KEY_LEFT:
        case KEY_SLEFT:
            return 0x4B00;
        case KEY_RIGHT:
        case KEY_SRIGHT:
            return 0x4D00;
        case KEY_HOME:
        case KEY_SHOME:
        case KEY_A1:
            return 0x4700;
        case KEY_END:
        case KEY_SEND:
        case KEY_C1:
            return 0x4F00;
        case KEY_PPAGE:
        case KEY_A3:
            return 0x4900;
        case KEY_NPAGE:
        case KEY_C3:
            return 0x5100;
        case KEY_IC:
        case KEY_SIC:
            return 0x5200;
        case KEY_DC:
        case KEY_SDC:
            return 0x5300;
        case KEY_B2:
            return 0x4C00;
        case KEY_BACKSPACE:
            return 0x0E08;
        case KEY_ENTER:
            return 0x1C0D;
        case KEY_BTAB:
            return 0x0F00;
        default:
            break;
    }
    // xterm numbers Shift-F1 as F13, Ctrl-F1 as F25 and Alt-F1 as F49.
    if (key >= KEY_F(1) && key <= KEY_F(60)) {
        const int n = key - KEY_F(0);
        // Groups of twelve: F25 has n = 25, so group 2 and number 1, which is the Ctrl row and
        // gives 5E00h.
        const int group = (n - 1) / 12;
        const int number = (n - 1) % 12 + 1;
        // The -1 stands for F37 to F48, which yield no key word. The limit of F60 in the test
        // above keeps group at 4 or less, inside this array.
        constexpr int kRowOfGroup[] = {0, 1, 2, -1, 3};
        if (kRowOfGroup[group] >= 0) return FunctionKey(kRowOfGroup[group], number);
    }
    return std::nullopt;
}

std::optional<uint8_t> Cp437ForUnicode(char32_t codePoint) {
    if (codePoint < 0x80) return static_cast<uint8_t>(codePoint);
    // Only the upper half is searched, so a symbol that code page 437 shows at a byte below 20h,
    // such as U+2665 at 03h, gives an empty result.
    for (int byte = 0x80; byte < 0x100; ++byte)
        if (platform::Cp437ToUnicode(static_cast<uint8_t>(byte)) == codePoint)
            return static_cast<uint8_t>(byte);
    return std::nullopt;
}

}  // namespace host
