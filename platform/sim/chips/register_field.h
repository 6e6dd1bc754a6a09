#pragma once

#include <cstdint>

namespace sim::register_bits {

// A field of an 8-bit register or command word: `width` bits from bit `position`. Each chip names
// its registers' fields after the chip's documentation, so that code reads
// `ControlWord::Fields::mode.of(value)` rather than a mask and a shift.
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

}  // namespace sim::register_bits
