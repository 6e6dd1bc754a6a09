#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace sim::vga_bits {

// A field of an 8-bit register: `width` bits from bit `position`. Each register block names its
// registers' fields after the IBM VGA's register documentation, so that code reads
// `ClockingMode::screen_off.set_in(value)` rather than a mask and a shift.
struct Field {
  unsigned position = 0;
  unsigned width = 1;

  // The field's bits in place.
  constexpr std::uint8_t mask() const {
    return static_cast<std::uint8_t>(((1u << width) - 1u) << position);
  }
  // The field's value, shifted down to bit 0.
  constexpr unsigned of(std::uint8_t value) const {
    return (unsigned{value} >> position) & ((1u << width) - 1u);
  }
  constexpr bool set_in(std::uint8_t value) const { return (value & mask()) != 0; }
};

// The bits that the fields cover together: for a register whose fields are all named, its
// implemented bits.
template <typename... Fields>
constexpr std::uint8_t mask_of(Fields... fields) {
  return static_cast<std::uint8_t>((fields.mask() | ...));
}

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
