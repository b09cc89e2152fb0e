// The emulated PC the libraries stand on: a 1 MiB real-mode memory bus, an
// I/O port space, the keyboard buffer and the software interrupts the
// libraries call (INT 10h video, INT 16h keyboard, INT 17h printer, INT 21h
// DOS).  Nothing above this layer knows whether a terminal, a script or a
// test is driving the machine; the host plugs in through `Host`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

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

constexpr int kTextPageBytes = 4096;

// A full register set as the emulated CPU sees it on entry to and exit from
// a software interrupt.
struct CpuRegisters {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0;
    bool carry = false;
    bool zero = false;

    uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
    uint8_t al() const { return static_cast<uint8_t>(ax); }
    uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
    uint8_t bl() const { return static_cast<uint8_t>(bx); }
    uint8_t ch() const { return static_cast<uint8_t>(cx >> 8); }
    uint8_t cl() const { return static_cast<uint8_t>(cx); }
    uint8_t dh() const { return static_cast<uint8_t>(dx >> 8); }
    uint8_t dl() const { return static_cast<uint8_t>(dx); }
    void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
    void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
    void set_bh(uint8_t v) { bx = static_cast<uint16_t>((bx & 0x00FF) | (v << 8)); }
    void set_bl(uint8_t v) { bx = static_cast<uint16_t>((bx & 0xFF00) | v); }
    void set_ch(uint8_t v) { cx = static_cast<uint16_t>((cx & 0x00FF) | (v << 8)); }
    void set_cl(uint8_t v) { cx = static_cast<uint16_t>((cx & 0xFF00) | v); }
    void set_dh(uint8_t v) { dx = static_cast<uint16_t>((dx & 0x00FF) | (v << 8)); }
    void set_dl(uint8_t v) { dx = static_cast<uint16_t>((dx & 0xFF00) | v); }
};

// An interrupt service: returns true when it handled the call, false to let
// the service installed before it (or the built-in one) take it.
using InterruptService = std::function<bool(CpuRegisters&)>;

// A memory-mapped device window (the VGA planes at A000h, say).  Reads and
// writes inside [first, last] physical addresses go to the device.
struct MemoryDevice {
    uint32_t first = 0;
    uint32_t last = 0;
    std::function<uint8_t(uint32_t)> read;
    std::function<void(uint32_t, uint8_t)> write;
};

// A port device: handles reads and writes of the ports it claims.
struct PortDevice {
    std::function<bool(uint16_t port, uint8_t& value)> read;  // true: claimed
    std::function<bool(uint16_t port, uint8_t value)> write;  // true: claimed
};

// What the machine asks of whoever shows it to a person or drives it.
class Host {
  public:
    virtual ~Host() = default;
    // The program is blocked on INT 16h 00h and the keyboard buffer is empty.
    // Must push at least one key with Machine::PushKey, or end the process.
    virtual void WaitForKey() = 0;
    // The program is testing for a key without waiting (INT 16h 01h,
    // INT 21h 0Bh).  A host may pick up type-ahead and refresh its picture.
    virtual void Poll() {}
    // Bytes the program writes to DOS standard output (after the C run-time
    // text-mode translation of "\n" into CR LF).
    virtual void ConsoleOutput(uint8_t /*byte*/) {}
};

class Machine {
  public:
    Machine();
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // ------------------------------------------------------------ memory bus
    static uint32_t Linear(uint16_t segment, uint16_t offset) {
        return ((static_cast<uint32_t>(segment) << 4) + offset) & 0xFFFFF;
    }
    uint8_t ReadByte(uint16_t segment, uint16_t offset) const;
    void WriteByte(uint16_t segment, uint16_t offset, uint8_t value);
    uint16_t ReadWord(uint16_t segment, uint16_t offset) const;
    void WriteWord(uint16_t segment, uint16_t offset, uint16_t value);
    uint8_t ReadLinear(uint32_t address) const;
    void WriteLinear(uint32_t address, uint8_t value);
    void AttachMemoryDevice(MemoryDevice device);

    // ------------------------------------------------------------ I/O ports
    uint8_t In(uint16_t port);
    void Out(uint16_t port, uint8_t value);
    void AttachPortDevice(PortDevice device);
    void DisableInterrupts() { interruptsEnabled_ = false; }
    void EnableInterrupts() { interruptsEnabled_ = true; }
    bool InterruptsEnabled() const { return interruptsEnabled_; }

    // ------------------------------------------------------------ interrupts
    // Issues software interrupt `number` with the given registers.
    void Interrupt(uint8_t number, CpuRegisters& regs);
    // Installs a service in front of what was there before.
    void InstallService(uint8_t number, InterruptService service);

    // ------------------------------------------------------------ keyboard
    // Key words: scan code in the high byte, character code in the low byte.
    void PushKey(uint16_t keyWord) { keys_.push_back(keyWord); }
    bool KeyWaiting() const { return !keys_.empty(); }
    size_t KeysWaiting() const { return keys_.size(); }
    void ClearKeys() { keys_.clear(); }

    // ------------------------------------------------------------ host
    void SetHost(Host* host) { host_ = host; }
    Host* GetHost() const { return host_; }

    // ------------------------------------------------------------ video view
    // What the display shows now, for hosts and tests.
    uint8_t VideoMode() const { return ReadByte(kBiosDataSegment, bda::kVideoMode); }
    bool IsTextMode() const;
    int Columns() const;
    int Rows() const;
    uint8_t ActivePage() const { return ReadByte(kBiosDataSegment, bda::kActivePage); }
    uint16_t TextSegment() const;
    // Character and attribute of a cell of the active page (row, column).
    uint8_t CellChar(int row, int column) const;
    uint8_t CellAttr(int row, int column) const;
    void CursorPosition(int page, int& row, int& column) const;
    bool CursorVisible() const;
    // Bumped on every write to display memory or cursor change; hosts compare
    // it to decide whether to redraw.
    uint64_t VideoGeneration() const { return videoGeneration_; }
    void TouchVideo() { ++videoGeneration_; }

    // The whole text screen of the active page as UTF-8 lines (code page 437
    // shown as Unicode), one line per row ending in "\n", trailing blanks cut.
    std::string ScreenText() const;

  private:
    void InstallBuiltinServices();
    void ResetBiosDataArea();

    std::vector<uint8_t> memory_;
    std::vector<MemoryDevice> memoryDevices_;
    std::vector<PortDevice> portDevices_;
    std::vector<std::vector<InterruptService>> services_;
    std::deque<uint16_t> keys_;
    Host* host_ = nullptr;
    bool interruptsEnabled_ = true;
    uint8_t retraceState_ = 0;
    uint64_t videoGeneration_ = 0;

    friend struct MachineInternals;
};

// The machine the libraries run on.  Exactly one is current at a time; tests
// make a fresh one per case with `ScopedMachine`.
Machine& Pc();
void SetCurrentMachine(Machine* machine);

class ScopedMachine {
  public:
    ScopedMachine();
    ~ScopedMachine();
    Machine& machine() { return *machine_; }
    Machine* operator->() { return machine_.get(); }

  private:
    std::unique_ptr<Machine> machine_;
    Machine* previous_;
};

// Unicode code point of a code page 437 byte as the display shows it.
char32_t Cp437ToUnicode(uint8_t byte);
// UTF-8 encoding of a code point appended to `out`.
void AppendUtf8(std::string& out, char32_t codePoint);

// Writes text to DOS standard output the way the C run-time does in text
// mode: each "\n" goes out as CR LF, every byte through INT 21h 02h.
void ConsoleWrite(const std::string& text);

}  // namespace platform
