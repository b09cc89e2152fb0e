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

    uint8_t ah() const { return static_cast<uint8_t>(Ax >> 8); }
    uint8_t al() const { return static_cast<uint8_t>(Ax); }
    uint8_t bh() const { return static_cast<uint8_t>(Bx >> 8); }
    uint8_t bl() const { return static_cast<uint8_t>(Bx); }
    uint8_t ch() const { return static_cast<uint8_t>(Cx >> 8); }
    uint8_t cl() const { return static_cast<uint8_t>(Cx); }
    uint8_t dh() const { return static_cast<uint8_t>(Dx >> 8); }
    uint8_t dl() const { return static_cast<uint8_t>(Dx); }
    void set_ah(uint8_t v) { Ax = static_cast<uint16_t>((Ax & 0x00FF) | (v << 8)); }
    void set_al(uint8_t v) { Ax = static_cast<uint16_t>((Ax & 0xFF00) | v); }
    void set_bh(uint8_t v) { Bx = static_cast<uint16_t>((Bx & 0x00FF) | (v << 8)); }
    void set_bl(uint8_t v) { Bx = static_cast<uint16_t>((Bx & 0xFF00) | v); }
    void set_ch(uint8_t v) { Cx = static_cast<uint16_t>((Cx & 0x00FF) | (v << 8)); }
    void set_cl(uint8_t v) { Cx = static_cast<uint16_t>((Cx & 0xFF00) | v); }
    void set_dh(uint8_t v) { Dx = static_cast<uint16_t>((Dx & 0x00FF) | (v << 8)); }
    void set_dl(uint8_t v) { Dx = static_cast<uint16_t>((Dx & 0xFF00) | v); }
};

// The service installed before this one on the same vector; calling it is
// how a service passes on a function it does not provide or extends one.
// At the end of the chain it does nothing.
using NextService = std::function<void(CpuRegisters&)>;

// An interrupt service: handles the call in `regs`, or hands it to `next`.
using InterruptService = std::function<void(CpuRegisters& regs, const NextService& next)>;

}  // namespace platform
