#include "sim/vga/graphics_controller.h"

#include <cstdio>

namespace sim {

namespace {

// clang-format off
constexpr std::array<std::uint8_t, GraphicsControllerRegisters::count> implemented_bits = {
    0x0F,  // 00 Set/Reset
    0x0F,  // 01 Enable Set/Reset
    0x0F,  // 02 Color Compare
    0x1F,  // 03 Data Rotate
    0x03,  // 04 Read Map Select
    0x7B,  // 05 Graphics Mode
    0x0F,  // 06 Miscellaneous
    0x0F,  // 07 Color Don't Care
    0xFF,  // 08 Bit Mask
};
// clang-format on

}  // namespace

void GraphicsControllerRegisters::write_data(std::uint8_t value) {
  if (index < count)
    reg[index] = value & implemented_bits[index];
}

std::string GraphicsControllerRegisters::describe() const {
  char text[192] = {};
  std::snprintf(text, sizeof text,
                "graphics index=0x%02x set_reset=0x%02x enable_set_reset=0x%02x "
                "color_compare=0x%02x data_rotate=0x%02x read_map_select=0x%02x "
                "graphics_mode=0x%02x miscellaneous=0x%02x color_dont_care=0x%02x bit_mask=0x%02x",
                index, reg[0], reg[1], reg[2], reg[3], reg[4], reg[5], reg[6], reg[7], reg[8]);
  return text;
}

}  // namespace sim
