#pragma once

#include <cstdint>

#include "sim/chips/register_field.h"

namespace sim {

// The Miscellaneous Output register (written at 0x3C2, read at 0x3CC).
struct MiscellaneousOutput {
  using Field = register_bits::Field;

  // The register's fields, by their documented names.
  // clang-format off
  struct Fields {
    static constexpr Field io_address_select{0};
    static constexpr Field enable_ram{1};
    static constexpr Field clock_select{2, 2};
    static constexpr Field odd_even_page_select{5};
    static constexpr Field horizontal_sync_polarity{6};
    static constexpr Field vertical_sync_polarity{7};
  };
  // clang-format on

  std::uint8_t value = 0;

  // I/O Address Select: the CRT controller and Input Status 1 answer at 0x3Dx when set, at 0x3Bx
  // when clear.
  bool colour_io_addresses() const { return Fields::io_address_select.set_in(value); }
  // Enable RAM: when clear the processor cannot reach the display memory at all.
  bool ram_enabled() const { return Fields::enable_ram.set_in(value); }
  // Clock Select: 0 selects the 25.175 MHz dot clock, 1 the 28.322 MHz one, 2 and 3 the external
  // clock of the feature connector.
  unsigned clock_select() const { return Fields::clock_select.of(value); }
};

}  // namespace sim
