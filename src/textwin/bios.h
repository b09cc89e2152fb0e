// The generic software-interrupt caller of the window library: a register
// block in, the same block out, as the C run-time's int86x would do it.
#pragma once

#include <cstdint>

namespace textwin {

// Twelve 16-bit words; a byte register sits in the low byte of its word.
struct RegisterBlock {
    uint16_t DS = 0, ES = 0, SI = 0, DI = 0;
    uint16_t AH = 0, AL = 0, BH = 0, BL = 0, CH = 0, CL = 0, DH = 0, DL = 0;
};

// Loads SI, DI and the byte registers from `in` (DS and ES only when not 0),
// issues interrupt `number` on the current machine and stores the registers
// as they are afterwards into `out` (zero-filled first; `out` may be `in`).
// Result: 0 with the carry flag clear, else AX, or 99 when AX is 0.
int16_t CallInterrupt(int16_t number, const RegisterBlock& in, RegisterBlock& out);

}  // namespace textwin
