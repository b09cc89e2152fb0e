/*
 * Carries printed bytes from DOS and the BIOS to the host's printer target. The DOS call is turned
 * into an INT 17h call, whose status in AH decides the carry flag. A further service stands in
 * front of the keyboard BIOS and flushes the target when the program is about to wait.
 */
#include "platform/printer_port.h"

#include "platform/machine.h"

namespace platform {

namespace {

uint8_t Print(Machine& m, uint8_t byte) {
    PrinterTarget* target = m.GetPrinterTarget();
    if (target == nullptr || !target->Deliver(byte)) return printer_status::kNotReady;
    return printer_status::kReady;
}

uint8_t Status(Machine& m) {
    const PrinterTarget* target = m.GetPrinterTarget();
    if (target == nullptr || target->Failed()) return printer_status::kNotReady;
    return printer_status::kReady;
}

void Bios(Machine& m, CpuRegisters& r) {
    if (r.Dx != 0) {
        r.SetAh(printer_status::kNotReady);
        return;
    }
    switch (r.Ah()) {
        case 0x00:
            r.SetAh(Print(m, r.Al()));
            return;
        case 0x01:
        case 0x02:
            r.SetAh(Status(m));
            return;
        default:
            r.SetAh(printer_status::kNotReady);
            return;
    }
}

void Dos(Machine& m, CpuRegisters& r, const NextService& next) {
    if (r.Ah() != 0x05) {
        next(r);
        return;
    }
    // DOS hands PRN output to the BIOS of LPT1.
    CpuRegisters bios;
    // Only AL is filled in: the call relies on AH and DX being 0 in a fresh register set, meaning
    // print on LPT1.
    bios.SetAl(r.Dl());
    m.Interrupt(0x17, bios);
    // Ready is 90h and not ready is 09h; they share no bit, so the mask gives 0 for a delivered
    // byte.
    r.Carry = (bios.Ah() & printer_status::kNotReady) != 0;
}

void Keyboard(Machine& m, CpuRegisters& r, const NextService& next) {
    const uint8_t function = r.Ah();
    // A key already in the buffer means no wait, so the target may go on holding bytes back.
    if ((function == 0x00 || function == 0x10) && m.Keys().Empty() &&
        m.GetPrinterTarget() != nullptr)
        m.GetPrinterTarget()->Flush();
    next(r);
}

}  // namespace

void InstallPrinterPort(Machine& machine) {
    machine.InstallService(0x17,
                           [&machine](CpuRegisters& r, const NextService&) { Bios(machine, r); });
    machine.InstallService(
        0x21, [&machine](CpuRegisters& r, const NextService& next) { Dos(machine, r, next); });
    machine.InstallService(
        0x16, [&machine](CpuRegisters& r, const NextService& next) { Keyboard(machine, r, next); });
}

}  // namespace platform
