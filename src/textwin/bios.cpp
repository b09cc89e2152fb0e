#include "textwin/bios.h"

#include "platform/machine.h"

namespace textwin {

int16_t CallInterrupt(int16_t number, const RegisterBlock& in, RegisterBlock& out) {
    platform::CpuRegisters r;
    r.Si = in.SI;
    r.Di = in.DI;
    r.set_ah(static_cast<uint8_t>(in.AH));
    r.set_al(static_cast<uint8_t>(in.AL));
    r.set_bh(static_cast<uint8_t>(in.BH));
    r.set_bl(static_cast<uint8_t>(in.BL));
    r.set_ch(static_cast<uint8_t>(in.CH));
    r.set_cl(static_cast<uint8_t>(in.CL));
    r.set_dh(static_cast<uint8_t>(in.DH));
    r.set_dl(static_cast<uint8_t>(in.DL));
    if (in.DS != 0) r.Ds = in.DS;
    if (in.ES != 0) r.Es = in.ES;
    platform::Pc().Interrupt(static_cast<uint8_t>(number), r);

    out = RegisterBlock{};
    out.DS = r.Ds;
    out.ES = r.Es;
    out.SI = r.Si;
    out.DI = r.Di;
    out.AH = r.ah();
    out.AL = r.al();
    out.BH = r.bh();
    out.BL = r.bl();
    out.CH = r.ch();
    out.CL = r.cl();
    out.DH = r.dh();
    out.DL = r.dl();
    if (!r.Carry) return 0;
    return r.Ax == 0 ? 99 : static_cast<int16_t>(r.Ax);
}

}  // namespace textwin
