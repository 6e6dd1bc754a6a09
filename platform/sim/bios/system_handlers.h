#pragma once

#include <cstdint>

#include "sim/bios/bios_data_area.h"

namespace sim::bios {

// The port instructions the handlers run, as the processor runs a program's: the platform
// operations, which the owner gives.
struct PortInstructions {
  std::uint8_t (*in_byte)(std::uint16_t port);
  void (*out_byte)(std::uint16_t port, std::uint8_t value);
};

// What the system's handlers on the vectors at power-on do, on the BIOS data area that `data`
// is, with the port instructions `ports`. The entries on the vectors, which take no argument, are
// the machine owner's, and call these.

// Vector 8: counts the BIOS tick (the doubleword at 0040:006C, reset at midnight) and sends the
// end of interrupt.
void timer_handler(BiosDataArea& data, const PortInstructions& ports);
// Vector 9: reads the byte, acknowledges it on port B and sends the end of interrupt.
void keyboard_handler(BiosDataArea& data, const PortInstructions& ports);
// Every other vector: returns at once.
void unused_handler();

}  // namespace sim::bios
