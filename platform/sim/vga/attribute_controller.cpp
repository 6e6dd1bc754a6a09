#include "sim/vga/attribute_controller.h"

#include <cstdio>

namespace sim {

namespace {

// clang-format off
constexpr std::array<std::uint8_t, AttributeControllerRegisters::count> implemented_bits = {
  //  palette registers 00-0F: six bits each
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0xEF,  // 10 Attribute Mode Control
    0xFF,  // 11 Overscan Color
    0x3F,  // 12 Color Plane Enable
    0x0F,  // 13 Horizontal PEL Panning
    0x0F,  // 14 Color Select
};
// clang-format on

}  // namespace

void AttributeControllerRegisters::write(std::uint8_t value) {
  if (!expecting_data) {
    address = value & 0x3F;
    expecting_data = true;
    return;
  }
  if (index() < count)
    reg[index()] = value & implemented_bits[index()];
  expecting_data = false;
}

std::string AttributeControllerRegisters::describe() const {
  std::string text;
  char part[64] = {};
  std::snprintf(part, sizeof part, "attribute address=0x%02x flip_flop=%s registers=", address,
                expecting_data ? "data" : "index");
  text += part;
  for (std::uint8_t i = 0; i < count; ++i) {
    std::snprintf(part, sizeof part, i == 0 ? "%02x" : " %02x", reg[i]);
    text += part;
  }
  return text;
}

}  // namespace sim
