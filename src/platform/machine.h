// The emulated PC the libraries stand on: the memory bus and port space,
// the keyboard buffer and the software interrupts the libraries call
// (INT 10h video, INT 16h keyboard, INT 17h printer, INT 21h DOS).  Nothing
// above this layer knows whether a terminal, a script or a test drives the
// machine; the host plugs in through `Host`.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/bus.h"
#include "platform/cp437.h"
#include "platform/cpu.h"
#include "platform/display_view.h"
#include "platform/dos.h"
#include "platform/keyboard_bios.h"
#include "platform/printer_port.h"
#include "platform/text_bios.h"
#include "platform/trace.h"
#include "platform/vga.h"

namespace platform {

// An emulated routine in adapter ROM, reached by a far call.
using FarEntry = std::function<void(CpuRegisters&)>;

// ---------------------------------------------------------------- addresses
constexpr uint16_t kBiosDataSegment = 0x0040;
constexpr uint16_t kColourTextSegment = 0xB800;
constexpr uint16_t kMonoTextSegment = 0xB000;
constexpr uint16_t kGraphicsSegment = 0xA000;
constexpr uint16_t kAdapterRomSegment = 0xC000;

// Offsets in the BIOS data area.
namespace bda {
constexpr uint16_t kEquipment = 0x0010;      // word; bits 4-5 = 11b: monochrome
constexpr uint16_t kKeyboardFlags = 0x0017;  // byte
constexpr uint16_t kVideoMode = 0x0049;      // byte
constexpr uint16_t kColumns = 0x004A;        // word
constexpr uint16_t kPageSize = 0x004C;       // word, bytes per display page
constexpr uint16_t kPageStart = 0x004E;      // word, offset of the active page
constexpr uint16_t kCursorPos = 0x0050;      // 8 words: column low, row high
constexpr uint16_t kCursorShape = 0x0060;    // word: end line low, start line high
constexpr uint16_t kActivePage = 0x0062;     // byte
constexpr uint16_t kCrtBasePort = 0x0063;    // word: 3D4h colour, 3B4h mono
constexpr uint16_t kRowsMinusOne = 0x0084;   // byte
constexpr uint16_t kCharHeight = 0x0085;     // word
}  // namespace bda

// What the machine asks of whoever shows it to a person or drives it.
class Host {
  public:
    virtual ~Host() = default;
    // The program is blocked on INT 16h 00h and the keyboard buffer is empty.
    // Must push at least one key, or end the process.
    virtual void WaitForKey() = 0;
    // The program is testing for a key without waiting (INT 21h 0Bh, the
    // test a discard of type-ahead loops on).  A host picks up what has
    // been typed and may refresh its picture.
    virtual void Poll() {}
    // The same through the BIOS (INT 16h 01h), which a printer dump does
    // once per pixel: a host may look at its input less often here.
    virtual void PollWhileBusy() { Poll(); }
    // Bytes the program writes to DOS standard output (after the C run-time
    // text-mode translation of "\n" into CR LF).
    virtual void ConsoleOutput(uint8_t /*byte*/) {}
};

class Machine {
  public:
    // A colour VGA-class PC in 80x25 text mode with the BIOS and DOS
    // services installed.
    Machine();
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // ------------------------------------------------------------ memory bus
    static uint32_t Linear(uint16_t segment, uint16_t offset) {
        return platform::Linear(segment, offset);
    }
    uint8_t ReadByte(uint16_t segment, uint16_t offset) {
        return ReadLinear(Linear(segment, offset));
    }
    void WriteByte(uint16_t segment, uint16_t offset, uint8_t value) {
        WriteLinear(Linear(segment, offset), value);
    }
    uint16_t ReadWord(uint16_t segment, uint16_t offset);
    void WriteWord(uint16_t segment, uint16_t offset, uint16_t value);
    // The VGA's planes go straight to the adapter (`SetVga`); the rest of
    // the address space through the bus.
    uint8_t ReadLinear(uint32_t address) {
        address &= kMemorySize - 1;
        if (address >= kPlanesFirst && address <= kPlanesLast) {
            const auto offset = static_cast<uint16_t>(address - kPlanesFirst);
            if (Straight != nullptr) return Straight->CpuRead(offset);
            if (PlanesDirect != nullptr) return PlanesDirect->CpuRead(offset);
        }
        return Memory.Read(address);
    }
    void WriteLinear(uint32_t address, uint8_t value) {
        address &= kMemorySize - 1;
        if (Straight != nullptr && address >= kPlanesFirst && address <= kPlanesLast) {
            Memory.NoteVideoChange();  // as the bus does for display memory
            Straight->CpuWriteUnrecorded(static_cast<uint16_t>(address - kPlanesFirst), value);
            return;
        }
        RoutedWrite(address, value);
    }
    // `count` bytes from `from` to `to`, as a byte-by-byte copy upwards
    // through `ReadLinear` and `WriteLinear` would do them, and `cells`
    // (character, attribute) pairs from `at` on; in one move through RAM
    // when that gives the same (plain RAM, no trace wanting the writes).
    void CopyLinear(uint32_t to, uint32_t from, uint32_t count);
    void FillCells(uint32_t at, uint32_t cells, uint8_t character, uint8_t attribute);
    // A later device covering any page of the planes takes them from the
    // VGA, as the bus's page table says.
    void AttachMemoryDevice(MemoryDevice device);
    const MemoryBus& Bus() const { return Memory; }
    void NoteVideoChange() { Memory.NoteVideoChange(); }

    // ------------------------------------------------------------ I/O ports
    // The VGA's ports go straight to the adapter (`SetVga`); a port it does
    // not claim goes round the devices as any other.  Everything else (a
    // trace recording the access, another device) is out of line, so the
    // drawing code's index-then-data writes stay a few stores.
    uint8_t In(uint16_t port) {
        uint8_t value = 0xFF;
        if (Straight != nullptr && Vga::IsAdapterPort(port) && Straight->PortIn(port, value))
            return value;
        return RoutedIn(port);
    }
    void Out(uint16_t port, uint8_t value) {
        if (Straight != nullptr && Vga::IsAdapterPort(port) && Straight->PortOut(port, value))
            return;
        RoutedOut(port, value);
    }
    // A later device is asked before the VGA, so from then on the VGA's
    // ports go round the devices too.
    void AttachPortDevice(PortDevice device) {
        Ports.Attach(std::move(device));
        PortsDirect = nullptr;
        RouteStraight();
    }
    // CLI/STI around display transfers: nothing asynchronous runs on this
    // machine, so they only mark where the hardware sequence is.
    void DisableInterrupts() {}
    void EnableInterrupts() {}

    // ------------------------------------------------------------ interrupts
    // Issues software interrupt `number` with the given registers: the
    // latest service installed on the vector runs first.
    void Interrupt(uint8_t number, CpuRegisters& regs);
    // Installs a service in front of what was there before.
    void InstallService(uint8_t number, InterruptService service);

    // ------------------------------------------------------------ far calls
    // A far call into emulated ROM runs the entry registered at that
    // address.  With none there the call is refused: false, carry set, the
    // registers otherwise as they were (never a jump into nothing).
    bool FarCall(uint16_t segment, uint16_t offset, CpuRegisters& regs);
    void InstallFarEntry(uint16_t segment, uint16_t offset, FarEntry entry);

    // ------------------------------------------------------------ keyboard
    KeyboardBuffer& Keys() { return KeyBuffer; }
    // False when the 15-key buffer is full and the key is lost.
    bool PushKey(uint16_t keyWord) { return KeyBuffer.Push(keyWord); }
    bool KeyWaiting() const { return !KeyBuffer.Empty(); }

    // ------------------------------------------------------------ host
    void SetHost(Host* host) { CurrentHost = host; }
    Host* GetHost() const { return CurrentHost; }
    // A host broke its contract (no key when one must come): run the
    // shutdown hooks so files are complete, say why, and abort.
    [[noreturn]] void Abort(const char* why);

    // ------------------------------------------------------------ video
    // Segment of the text display memory the equipment word selects.
    uint16_t TextSegment();
    DisplayView Display() const { return DisplayView(*this); }
    // The adapter that shows graphics modes registers itself here.
    void SetGraphics(const GraphicsSource* source) { GraphicsShown = source; }
    const GraphicsSource* Graphics() const { return GraphicsShown; }
    // The VGA the machine is built with; null before it is.  `InstallVga`
    // attaches its memory and ports first: from here until a later device
    // takes them (`AttachMemoryDevice`, `AttachPortDevice`), the machine
    // hands the planes and the ports straight to it, which is what the bus
    // and port tables would do, without the tables.
    void SetVga(std::shared_ptr<Vga> vga) {
        Adapter = std::move(vga);
        PlanesDirect = PortsDirect = Adapter.get();
        RouteStraight();
    }
    Vga* VgaAdapter() const { return Adapter.get(); }

    // ------------------------------------------------------------ tests
    // What the program does to the machine, recorded while a test asks.
    Trace& Tracing() { return Recording; }

    // ------------------------------------------------------------ printer
    // Where LPT1's bytes go; none: they are dropped, not ready.
    void SetPrinterTarget(PrinterTarget* target) { Printer = target; }
    PrinterTarget* GetPrinterTarget() const { return Printer; }

  private:
    // `In` and `Out` in full: the trace, the VGA, then the other devices.
    // `WriteLinear` in full: the planes with a trace active, RAM and devices.
    void RoutedWrite(uint32_t address, uint8_t value);
    uint8_t RoutedIn(uint16_t port);
    void RoutedOut(uint16_t port, uint8_t value);
    // `Straight` from the direct routes and what the trace wants now; run
    // whenever either changes.
    void RouteStraight();
    void TraceMemoryWrite(uint32_t address, uint8_t value);
    void TracePort(TraceKind kind, uint16_t port, uint8_t value);

    MemoryBus Memory;
    PortSpace Ports;
    std::array<std::vector<InterruptService>, 256> Services;
    KeyboardBuffer KeyBuffer;
    Host* CurrentHost = nullptr;
    const GraphicsSource* GraphicsShown = nullptr;
    PrinterTarget* Printer = nullptr;
    std::shared_ptr<Vga> Adapter;
    Vga* PlanesDirect = nullptr;
    Vga* PortsDirect = nullptr;
    // The VGA while it has both its ports and its planes to itself and no
    // trace is active (the adapter's fast path requires that much): an
    // access to either then goes straight to it with nothing else to do on
    // the way.  One test per access, where the route and the trace would be
    // two; and as every access of a pixel goes through this one pointer,
    // which no store on the way can change, the compiler keeps it and what
    // it points to in registers across them.
    Vga* Straight = nullptr;
    std::map<uint32_t, FarEntry> FarEntries;
    Trace Recording;
};

namespace detail {
extern Machine* CurrentMachine;  // set by `ScopedMachine`
[[noreturn]] void NoMachine();
}  // namespace detail

// The machine the libraries run on.  Exactly one is current at a time
// (`ScopedMachine`); calling it with none is a programming error and aborts.
// Inline: the drawing code asks for it at every pixel.
inline Machine& Pc() {
    if (detail::CurrentMachine == nullptr) detail::NoMachine();
    return *detail::CurrentMachine;
}
inline bool HaveMachine() {
    return detail::CurrentMachine != nullptr;
}

class ScopedMachine {
  public:
    ScopedMachine();
    ~ScopedMachine();
    Machine& Get() { return *Owned; }
    Machine* operator->() { return Owned.get(); }

  private:
    std::unique_ptr<Machine> Owned;
    Machine* Previous;
};

}  // namespace platform
