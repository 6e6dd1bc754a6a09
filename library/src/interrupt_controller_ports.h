#pragma once

// The master 8259A interrupt controller's command port, and the end of interrupt that a
// hardware interrupt handler sends before it returns. Private to the library and its tests.

#include <cstdint>

#include "platform/ports.h"

namespace pic {

inline constexpr std::uint16_t command_port = 0x20;
// OCW2 with only its EOI bit: ends the highest level in service, the handler's own.
inline constexpr std::uint8_t non_specific_eoi = 0x20;

inline void end_of_interrupt() {
  platform::out_byte(command_port, non_specific_eoi);
}

}  // namespace pic
