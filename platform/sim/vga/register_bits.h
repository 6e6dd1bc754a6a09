#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "sim/chips/register_field.h"

namespace sim::vga_bits {

// The VGA's registers name their fields after the IBM VGA's register documentation.
using register_bits::Field;
using register_bits::mask_of;

// The registers `first` to `last` of a block hold the bits `bits`.
struct RegisterBits {
  std::uint8_t first = 0;
  std::uint8_t last = 0;
  std::uint8_t bits = 0xFF;

  constexpr RegisterBits(std::uint8_t index, std::uint8_t bits_held)
      : first(index), last(index), bits(bits_held) {}
  constexpr RegisterBits(std::uint8_t first_index, std::uint8_t last_index, std::uint8_t bits_held)
      : first(first_index), last(last_index), bits(bits_held) {}
};

// The bits each of a block's `count` registers implements: those of its named fields where the
// block names them, all eight for a register that holds one 8-bit value. The others are not
// stored and read back as 0.
template <std::size_t count>
constexpr std::array<std::uint8_t, count> implemented_bits(
    std::initializer_list<RegisterBits> named) {
  std::array<std::uint8_t, count> bits{};
  bits.fill(0xFF);
  for (const RegisterBits& registers : named) {
    for (std::size_t index = registers.first; index <= registers.last; ++index) {
      bits[index] = registers.bits;
    }
  }
  return bits;
}

}  // namespace sim::vga_bits
