/*
 * Marshals a register block into and out of the machine's registers around one software interrupt.
 */
#include "textwin/bios.h"

#include "platform/machine.h"

namespace textwin {

int16_t CallInterrupt(int16_t number, const RegisterBlock& in, RegisterBlock& out) {
    platform::CpuRegisters r;
    r.Si = in.SI;
    r.Di = in.DI;
    r.SetAh(static_cast<uint8_t>(in.AH));
    r.SetAl(static_cast<uint8_t>(in.AL));
    r.SetBh(static_cast<uint8_t>(in.BH));
    r.SetBl(static_cast<uint8_t>(in.BL));
    r.SetCh(static_cast<uint8_t>(in.CH));
    r.SetCl(static_cast<uint8_t>(in.CL));
    r.SetDh(static_cast<uint8_t>(in.DH));
    r.SetDl(static_cast<uint8_t>(in.DL));
    if (in.DS != 0) r.Ds = in.DS;
    if (in.ES != 0) r.Es = in.ES;
    platform::Pc().Interrupt(static_cast<uint8_t>(number), r);

    // `in` has been fully read by now, so clearing `out` loses nothing even when both name the
    // same block.
    out = RegisterBlock{};
    out.DS = r.Ds;
    out.ES = r.Es;
    out.SI = r.Si;
    out.DI = r.Di;
    out.AH = r.Ah();
    out.AL = r.Al();
    out.BH = r.Bh();
    out.BL = r.Bl();
    out.CH = r.Ch();
    out.CL = r.Cl();
    out.DH = r.Dh();
    out.DL = r.Dl();
    if (!r.Carry) return 0;
    // An AX of 0 becomes 99, so a set carry flag can't look like success.
    return r.Ax == 0 ? 99 : static_cast<int16_t>(r.Ax);
}

}  // namespace textwin
