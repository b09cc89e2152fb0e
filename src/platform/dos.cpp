/*
 * Answers INT 21h console output and the key test, and writes host text through the same
 * interrupt. Each character goes to the host, if there is one, and then through INT 10h to the
 * screen.
 */
#include "platform/dos.h"

#include "platform/machine.h"

namespace platform {

namespace {

void Teletype(Machine& m, uint8_t ch) {
    CpuRegisters t;
    t.SetAh(0x0E);
    t.SetAl(ch);
    t.SetBh(m.ReadByte(kBiosDataSegment, bda::kActivePage));
    t.SetBl(0x07);
    m.Interrupt(0x10, t);
}

void Dos(Machine& m, CpuRegisters& r, const NextService& next) {
    switch (r.Ah()) {
        case 0x02: {
            if (m.GetHost() != nullptr) m.GetHost()->ConsoleOutput(r.Dl());
            if (r.Dl() == 0x09) {
                const int columns = m.ReadWord(kBiosDataSegment, bda::kColumns);
                const int page = m.ReadByte(kBiosDataSegment, bda::kActivePage) & 7;
                int column =
                    m.ReadByte(kBiosDataSegment, static_cast<uint16_t>(bda::kCursorPos + 2 * page));
                // At least one blank is written, so a tab at column 5 gives three and one at
                // column 8 gives eight. The second condition stops at the right edge when the
                // width is no multiple of 8: in 132 columns, a tab at 130 gives two.
                do {
                    Teletype(m, ' ');
                } while (++column % 8 != 0 && column < columns);
            } else {
                Teletype(m, r.Dl());
            }
            r.SetAl(r.Dl());
            return;
        }
        case 0x0B:
            // The host is polled only when no key waits, which gives it a chance to deliver one
            // before the answer.
            if (m.Keys().Empty() && m.GetHost() != nullptr) m.GetHost()->Poll();
            r.SetAl(m.Keys().Empty() ? 0x00 : 0xFF);
            return;
        default:
            (void)next;  // nothing behind DOS answers
            // This service ends the chain, so it must be installed before the other INT 21h
            // services, which pass on what they do not handle.
            r.Carry = true;
            r.Ax = 0x0001;  // invalid function
            return;
    }
}

}  // namespace

void InstallDosServices(Machine& machine) {
    machine.InstallService(
        0x21, [&machine](CpuRegisters& r, const NextService& next) { Dos(machine, r, next); });
}

void ConsoleWrite(const std::string& text) {
    for (char c : text) {
        CpuRegisters r;
        if (c == '\n') {
            r.SetAh(0x02);
            r.SetDl(0x0D);
            Pc().Interrupt(0x21, r);
            r = CpuRegisters{};
        }
        r.SetAh(0x02);
        r.SetDl(static_cast<uint8_t>(c));
        Pc().Interrupt(0x21, r);
    }
}

}  // namespace platform
