/*
 * Provides a one-byte register on an I/O port: writes store the byte, reads return it, and it
 * starts at 0.
 */
#include "platform/bank_port.h"

#include <memory>

#include "platform/machine.h"

namespace platform {

void InstallBankPort(Machine& machine) {
    constexpr uint16_t kPort = 0x39A;
    // Both handlers hold this pointer, so the byte lives as long as either of them.
    auto bank = std::make_shared<uint8_t>(0);
    machine.AttachPortDevice({[bank](uint16_t port, uint8_t& value) {
                                  // Returning false leaves other ports to the remaining devices.
                                  if (port != kPort) return false;
                                  value = *bank;
                                  return true;
                              },
                              [bank](uint16_t port, uint8_t value) {
                                  if (port != kPort) return false;
                                  *bank = value;
                                  return true;
                              }});
}

}  // namespace platform
