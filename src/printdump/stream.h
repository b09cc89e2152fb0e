// Sending a dump's bytes: stops at the first byte the printer did not take,
// so a dump can end at once with -7.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "printdump/channel.h"

namespace printdump {

constexpr uint8_t kEsc = 27;
constexpr int16_t kDeliveryFailed = -7;

class PrinterStream {
  public:
    // False once a byte was not delivered; nothing more is sent after it.
    bool Put(uint8_t byte) {
        if (HasFailed) return false;
        HasFailed = PrintByte(byte) != 0;
        return !HasFailed;
    }
    bool Put(std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes)
            if (!Put(b)) return false;
        return true;
    }
    bool Put(const uint8_t* bytes, int count) {
        for (int i = 0; i < count; ++i)
            if (!Put(bytes[i])) return false;
        return true;
    }
    // A number in decimal ASCII digits, no leading zeros.
    bool PutNumber(int value) {
        char digits[8];
        int n = 0;
        unsigned v = value < 0 ? 0u : static_cast<unsigned>(value);
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0 && n < 8);
        while (n > 0)
            if (!Put(static_cast<uint8_t>(digits[--n]))) return false;
        return true;
    }
    bool Failed() const { return HasFailed; }

  private:
    bool HasFailed = false;
};

}  // namespace printdump
