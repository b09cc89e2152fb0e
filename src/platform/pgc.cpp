/*
 * Backs the controller's memory window with a plain 4096-byte block and acknowledges commands at
 * once by copying the write index into the read index.
 */
#include "platform/pgc.h"

#include <array>
#include <memory>

#include "platform/machine.h"

namespace platform {

void InstallPgc(Machine& machine) {
    constexpr uint32_t kFirst = 0xC6000, kLast = 0xC6FFF;
    auto memory = std::make_shared<std::array<uint8_t, kLast - kFirst + 1>>();
    // Both indices start at 0, which a sender sees as an empty FIFO.
    memory->fill(0);
    // Positions within the block: 6300h - 6000h = 300h for the write index, and 301h for the read
    // index.
    constexpr uint32_t kWrite = pgc::kWriteIndex - pgc::kFifo;
    constexpr uint32_t kRead = pgc::kReadIndex - pgc::kFifo;
    machine.AttachMemoryDevice({kFirst, kLast,
                                [memory](uint32_t a) { return (*memory)[a - kFirst]; },
                                [memory](uint32_t a, uint8_t v) {
                                    (*memory)[a - kFirst] = v;
                                    // The controller drains up to the new
                                    // write index: the commands are taken
                                    // and ignored.
                                    if (a - kFirst == kWrite) (*memory)[kRead] = v;
                                }});
}

}  // namespace platform
