// BIOS keyboard service (INT 16h) and the keyboard buffer behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace platform {

class Machine;

// The BIOS type-ahead buffer: 16 words in a ring, one always free, so it
// holds 15 keys; a key typed into a full buffer is lost (a PC beeps).
class KeyboardBuffer {
  public:
    static constexpr size_t kCapacity = 15;
    // Key words: scan code in the high byte, character code in the low byte.
    // Returns false, keeping nothing, when the buffer is full.
    bool Push(uint16_t keyWord);
    bool Empty() const { return Keys.empty(); }
    size_t Size() const { return Keys.size(); }
    uint16_t Front() const { return Keys.front(); }
    void Pop() { Keys.pop_front(); }
    void Clear() { Keys.clear(); }

  private:
    std::deque<uint16_t> Keys;
};

// AH 00h/10h read (waiting through the host), 01h/11h peek (ZF set when
// empty), 02h/12h shift flags.
void InstallKeyboardBios(Machine& machine);

}  // namespace platform
