// What a software interrupt sees of the emulated CPU: a full register set on
// entry and exit, and the chain of services installed on each vector.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

struct CpuRegisters {
    uint16_t Ax = 0, Bx = 0, Cx = 0, Dx = 0, Si = 0, Di = 0, Bp = 0, Ds = 0, Es = 0;
    bool Carry = false;
    bool Zero = false;

    uint8_t Ah() const { return static_cast<uint8_t>(Ax >> 8); }
    uint8_t Al() const { return static_cast<uint8_t>(Ax); }
    uint8_t Bh() const { return static_cast<uint8_t>(Bx >> 8); }
    uint8_t Bl() const { return static_cast<uint8_t>(Bx); }
    uint8_t Ch() const { return static_cast<uint8_t>(Cx >> 8); }
    uint8_t Cl() const { return static_cast<uint8_t>(Cx); }
    uint8_t Dh() const { return static_cast<uint8_t>(Dx >> 8); }
    uint8_t Dl() const { return static_cast<uint8_t>(Dx); }
    void SetAh(uint8_t v) { Ax = static_cast<uint16_t>((Ax & 0x00FF) | (v << 8)); }
    void SetAl(uint8_t v) { Ax = static_cast<uint16_t>((Ax & 0xFF00) | v); }
    void SetBh(uint8_t v) { Bx = static_cast<uint16_t>((Bx & 0x00FF) | (v << 8)); }
    void SetBl(uint8_t v) { Bx = static_cast<uint16_t>((Bx & 0xFF00) | v); }
    void SetCh(uint8_t v) { Cx = static_cast<uint16_t>((Cx & 0x00FF) | (v << 8)); }
    void SetCl(uint8_t v) { Cx = static_cast<uint16_t>((Cx & 0xFF00) | v); }
    void SetDh(uint8_t v) { Dx = static_cast<uint16_t>((Dx & 0x00FF) | (v << 8)); }
    void SetDl(uint8_t v) { Dx = static_cast<uint16_t>((Dx & 0xFF00) | v); }
};

// The service installed before this one on the same vector; calling it is
// how a service passes on a function it does not provide or extends one.
// At the end of the chain it does nothing.
using NextService = std::function<void(CpuRegisters&)>;

// An interrupt service: handles the call in `regs`, or hands it to `next`.
using InterruptService = std::function<void(CpuRegisters& regs, const NextService& next)>;

}  // namespace platform
