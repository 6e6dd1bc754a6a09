#include "sim/vga/crt_controller.h"

#include <cstdio>

namespace sim {

namespace {

// The bits each register implements; the others are not stored and read back as 0.
// clang-format off
constexpr std::array<std::uint8_t, CrtControllerRegisters::count> implemented_bits = {
  //  0     1     2     3     4     5     6     7     8     9     A     B     C     D     E     F
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x3F, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x7F, 0xEF, 0xFF,
};
// clang-format on

constexpr std::uint8_t line_compare_bit8 = 0x10;  // the one bit of 07 never protected

}  // namespace

void CrtControllerRegisters::write_data(std::uint8_t value) {
  if (index >= count)
    return;
  value &= implemented_bits[index];
  if (protected_registers() && index <= overflow) {
    if (index != overflow)
      return;
    value = (reg[overflow] & ~line_compare_bit8) | (value & line_compare_bit8);
  }
  reg[index] = value;
}

std::string CrtControllerRegisters::describe() const {
  std::string text = "crtc index=";
  char hex[8] = {};
  std::snprintf(hex, sizeof hex, "0x%02x", index);
  text += hex;
  text += " registers=";
  for (std::uint8_t i = 0; i < count; ++i) {
    std::snprintf(hex, sizeof hex, i == 0 ? "%02x" : " %02x", reg[i]);
    text += hex;
  }
  return text;
}

}  // namespace sim
