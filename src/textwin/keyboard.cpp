/*
 * Reads keys through BIOS and DOS interrupts and builds an edited line from them. ReadLine takes
 * each key from ReadKey, handles the editing keys itself, asks Accepted about the rest, and stores
 * and echoes what it lets through. The text lives in the caller's buffer; the echo goes through
 * WindowPrintf, which writes only into TopWindow.
 */
#include "textwin/keyboard.h"

#include <cstring>

#include "platform/machine.h"
#include "textwin/printf.h"

namespace textwin {
namespace {

constexpr int kEnter = 13, kEsc = 27, kBackspace = 8;
constexpr int kCtrlC = 3, kCtrlU = 21, kCtrlX = 24;

// Expects control characters to be filtered out already: strchr would also match a zero byte,
// since it finds the terminator. An unknown mode refuses every character.
bool Accepted(int16_t mode, const char* allowed, char c) {
    const bool digit = c >= '0' && c <= '9';
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    switch (mode) {
        case kAnyPrintable:
            return true;
        case kSignedDigits:
            return digit || c == '-' || c == '+';
        case kSignedDecimal:
            return digit || c == '-' || c == '+' || c == '.';
        case kLetters:
        case kUpperLetters:
            return letter;
        case kAllowedSet:
            return allowed != nullptr && std::strchr(allowed, c) != nullptr;
        default:
            return false;
    }
}

}  // namespace

uint16_t ReadKey() {
    platform::CpuRegisters r;
    r.SetAh(0x00);
    platform::Pc().Interrupt(0x16, r);
    return r.Ax;
}

int16_t KeyPeek() {
    platform::CpuRegisters r;
    r.SetAh(0x01);
    platform::Pc().Interrupt(0x16, r);
    // INT 16h function 1 sets the zero flag when the buffer is empty.
    return r.Zero ? 0 : 1;
}

int16_t KeyHit() {
    platform::CpuRegisters r;
    r.SetAh(0x0B);
    platform::Pc().Interrupt(0x21, r);
    return r.Al() == 0xFF ? 1 : 0;
}

char* ReadLine(TextWindow* window, char* buffer, int16_t mode, const char* allowed,
               int16_t maxLength) {
    if (buffer == nullptr) return nullptr;
    SelectWindow(window);
    int n = 0;
    buffer[0] = '\0';
    auto erase = [&] {
        WindowPrintf(window, 1, "\b \b");
        buffer[--n] = '\0';
    };
    while (n < maxLength) {
        // Only the character byte counts; keys with a zero there, such as function keys, are
        // skipped.
        const int c = ReadKey() & 0x7F;
        if (c == 0) continue;
        if (c == kEnter || c == kEsc) {
            WindowPrintf(window, 1, "%c", 13);
            WindowPrintf(window, 1, "%c", 10);
            break;
        }
        if (c == kBackspace) {
            if (n > 0) erase();
            continue;
        }
        if (c == kCtrlC || c == kCtrlU || c == kCtrlX) {
            while (n > 0) erase();
            continue;
        }
        if (c < 32) continue;
        char ch = static_cast<char>(c);
        if (!Accepted(mode, allowed, ch)) {
            WindowPrintf(window, 1, "%c", 7);
            continue;
        }
        if (mode == kUpperLetters && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        // n is below maxLength here, so the terminator lands at index maxLength at most.
        buffer[n++] = ch;
        buffer[n] = '\0';
        WindowPrintf(window, 0, "%c", ch);
    }
    return buffer + n;
}

}  // namespace textwin
