// A record of what the program did to the emulated PC, for tests: the
// interrupts it issued, the ports it wrote (and, on request, read), the
// bytes it wrote into memory and, for writes into the VGA planes, the
// adapter registers that shaped them.  Only the program's own accesses are
// kept: what a BIOS service does while it runs stays out of the record, so a
// mode set shows as one interrupt and not as the register writes behind it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/cpu.h"

namespace platform {

enum class TraceKind : uint8_t {
    Interrupt,    // Number, Regs on entry
    PortOut,      // Port, Value
    PortIn,       // Port, Value read
    MemoryWrite,  // Address, Value (linear; writes into the VGA planes excluded)
    PlaneWrite,   // Address, Value, BitMask, MapMask, Function (GC 3)
    FarCall,      // Segment, Offset, Regs on entry, Answered
};

struct TraceEvent {
    TraceKind Kind = TraceKind::Interrupt;
    uint8_t Number = 0;
    CpuRegisters Regs{};
    uint16_t Port = 0;
    uint16_t Segment = 0, Offset = 0;
    uint32_t Address = 0;
    uint8_t Value = 0;
    uint8_t BitMask = 0, MapMask = 0, Function = 0;
    bool Answered = false;
};

// The mask bit of one kind, for `Trace::Start`.
constexpr unsigned TraceBit(TraceKind kind) {
    return 1u << static_cast<unsigned>(kind);
}

class Trace {
  public:
    // Every kind but port reads, which status polling makes long.
    static constexpr unsigned kDefault = ~0u & ~TraceBit(TraceKind::PortIn);

    // Clears the record and starts keeping the kinds in `kinds`.
    void Start(unsigned kinds = kDefault);
    void Stop() {
        Kinds = Live = 0;
        Changed();
    }
    void Clear() { Recorded.clear(); }

    // True when an access of this kind made now belongs in the record.
    // (One test of `Live`: the machine asks it at every access it routes.)
    bool Wants(TraceKind kind) const { return (Live & TraceBit(kind)) != 0; }
    // True from `Start` with any kind to `Stop`.
    bool Active() const { return Kinds != 0; }
    void Record(const TraceEvent& event) { Recorded.push_back(event); }

    const std::vector<TraceEvent>& Events() const { return Recorded; }
    std::vector<TraceEvent> Of(TraceKind kind) const;

    // Machine::Interrupt brackets each service with these, so what the
    // service does itself is not taken for the program's doing.
    void EnterService() {
        ++Depth;
        if (Live != 0) {
            Live = 0;
            Changed();
        }
    }
    void LeaveService() {
        --Depth;
        const unsigned live = Depth == 0 ? Kinds : 0;
        if (live != Live) {
            Live = live;
            Changed();
        }
    }

    // Called after every change of what `Wants` or `Active` answers (the
    // machine keeps its straight routes to the VGA by it); one listener.
    void SetListener(std::function<void()> listener) { Listener = std::move(listener); }

  private:
    void Changed() {
        if (Listener) Listener();
    }

    unsigned Kinds = 0;
    unsigned Live = 0;  // Kinds outside any service, else none
    int Depth = 0;
    std::vector<TraceEvent> Recorded;
    std::function<void()> Listener;
};

}  // namespace platform
