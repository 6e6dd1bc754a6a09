#pragma once

#include <cstdint>

#include "sim/vga/register_bits.h"

namespace sim {

// The Miscellaneous Output register (written at 0x3C2, read at 0x3CC).
struct MiscellaneousOutput {
  std::uint8_t value = 0;

  // Bit 0: the CRT controller and Input Status 1 answer at 0x3Dx when set, at 0x3Bx when clear.
  bool colour_io_addresses() const { return vga_bits::bit(value, 0); }
  // Bit 1: when clear the processor cannot reach the display memory at all.
  bool ram_enabled() const { return vga_bits::bit(value, 1); }
  // Bits 2-3: 0 selects the 25.175 MHz dot clock, 1 the 28.322 MHz one, 2 and 3 the external
  // clock of the feature connector.
  unsigned clock_select() const { return vga_bits::field(value, 2, 2); }
};

}  // namespace sim
