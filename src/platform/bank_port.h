// The bank register at port 39Ah of the externally driven adapter (the
// library's modes 30 to 32): it keeps the byte last written and reads it
// back.  That adapter's mode entry is not part of this machine; the library
// must not call one it does not have.
#pragma once

namespace platform {

class Machine;

void InstallBankPort(Machine& machine);

}  // namespace platform
