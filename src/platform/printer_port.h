// The first parallel port (LPT1) and the services that print on it: BIOS
// INT 17h and DOS INT 21h 05h.  Bytes go, unaltered and in order, to the
// printer target the host sets on the machine; the machine itself knows no
// files or pipes.
#pragma once

#include <cstdint>

namespace platform {

class Machine;

// Where the bytes printed on LPT1 end up.  Set by the host.
class PrinterTarget {
  public:
    virtual ~PrinterTarget() = default;
    // Takes one byte.  False when it could not be delivered (and will not
    // be); the byte is then lost.
    virtual bool Deliver(uint8_t byte) = 0;
    // Hands on whatever is held back.  Called when the program stops to wait
    // for a key, so a printer or a file watcher sees a dump once it is done.
    virtual void Flush() {}
    // True once the target takes nothing more: the status call then answers
    // as a printer that is off line.
    virtual bool Failed() const { return false; }
};

// Printer status bits as INT 17h returns them in AH.
namespace printer_status {
constexpr uint8_t kTimeOut = 0x01;
constexpr uint8_t kIoError = 0x08;
constexpr uint8_t kSelected = 0x10;
constexpr uint8_t kNotBusy = 0x80;
constexpr uint8_t kReady = kNotBusy | kSelected;
// No target, or the target has failed: the byte timed out, as it does on a
// printer that is off line.
constexpr uint8_t kNotReady = kIoError | kTimeOut;
}  // namespace printer_status

// INT 17h, printer DX (only 0, LPT1, is fitted): AH 00h print AL, 01h status,
// 02h initialise (sends nothing), each with the status in AH; other printers
// and functions answer time-out.  INT 21h AH 05h prints DL on LPT1 and sets
// carry when it was not delivered (a DOS whose critical-error handler
// answers Fail).  Before INT 16h waits for a key the target is flushed.
// Installs after the keyboard BIOS and DOS.
void InstallPrinterPort(Machine& machine);

}  // namespace platform
