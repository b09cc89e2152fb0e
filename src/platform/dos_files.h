// DOS file handle services (INT 21h): open, close, read and seek on files of
// the host's file system, named as the program names them (relative names
// from the current directory).  Only regular files open; the program reads
// font files through these and nothing else.
#pragma once

#include <cstdint>

namespace platform {

class Machine;

// DOS error codes these services return in AX with the carry flag set.
namespace doserr {
constexpr uint16_t kInvalidFunction = 0x01;
constexpr uint16_t kFileNotFound = 0x02;
constexpr uint16_t kPathNotFound = 0x03;
constexpr uint16_t kTooManyOpenFiles = 0x04;
constexpr uint16_t kAccessDenied = 0x05;
constexpr uint16_t kInvalidHandle = 0x06;
constexpr uint16_t kInvalidAccess = 0x0C;
constexpr uint16_t kSeekError = 0x19;
}  // namespace doserr

// The longest name (with its path) the open service accepts, without the
// terminating zero; DOS allows 128 bytes with the zero.
constexpr int kDosMaxPath = 127;

// AH 3Dh open DS:DX (AL access: 0 read, 1 write, 2 both) -> AX handle;
// 3Eh close BX; 3Fh read CX bytes from BX to DS:DX -> AX bytes read (0 at
// the end); 42h move the position of BX by CX:DX from AL (0 start, 1
// current, 2 end) -> DX:AX.  Handles start at 5 (0 to 4 are the standard
// devices, which these services do not provide) and 15 may be open at once.
// Other functions go to the service behind.
void InstallDosFileServices(Machine& machine);

}  // namespace platform
