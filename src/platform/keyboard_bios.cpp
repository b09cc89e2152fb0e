/*
 * Answers the BIOS keyboard calls from a bounded queue of key words. A read removes the front key
 * and a peek leaves it; when the queue is empty, the host first gets a chance to push keys.
 */
#include "platform/keyboard_bios.h"

#include <cstdio>

#include "platform/machine.h"

namespace platform {

bool KeyboardBuffer::Push(uint16_t keyWord) {
    if (Keys.size() >= kCapacity) return false;
    Keys.push_back(keyWord);
    return true;
}

namespace {

void Keyboard(Machine& m, CpuRegisters& r, const NextService& next) {
    KeyboardBuffer& keys = m.Keys();
    switch (r.Ah()) {
        case 0x00:
        case 0x10:
            if (keys.Empty() && m.GetHost() != nullptr) m.GetHost()->WaitForKey();
            // Abort does not return, so Front and Pop below always find a key.
            if (keys.Empty()) m.Abort("the program waits for a key and none can come");
            r.Ax = keys.Front();
            keys.Pop();
            return;
        case 0x01:
        case 0x11:
            if (keys.Empty() && m.GetHost() != nullptr) m.GetHost()->PollWhileBusy();
            r.Zero = keys.Empty();
            // With no key waiting AX stays as the caller left it, and only the zero flag carries
            // the answer.
            if (!r.Zero) r.Ax = keys.Front();
            return;
        case 0x02:
        case 0x12:
            r.SetAl(m.ReadByte(kBiosDataSegment, bda::kKeyboardFlags));
            return;
        default:
            next(r);
            return;
    }
}

}  // namespace

void InstallKeyboardBios(Machine& machine) {
    machine.InstallService(
        0x16, [&machine](CpuRegisters& r, const NextService& next) { Keyboard(machine, r, next); });
}

}  // namespace platform
