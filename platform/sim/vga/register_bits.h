#pragma once

#include <cstdint>

namespace sim::vga_bits {

// The `width` bits of a register value that start at bit `position`.
constexpr unsigned field(std::uint8_t value, unsigned position, unsigned width) {
  return (unsigned{value} >> position) & ((1u << width) - 1u);
}

constexpr bool bit(std::uint8_t value, unsigned position) {
  return field(value, position, 1) != 0;
}

}  // namespace sim::vga_bits
