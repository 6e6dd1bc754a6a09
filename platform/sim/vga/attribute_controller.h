#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "sim/vga/register_bits.h"

namespace sim {

// The attribute controller (port 0x3C0 index and data, 0x3C1 data read). One port takes both the
// index and the value, told apart by a flip-flop that every read of Input Status 1 returns to the
// index state.
struct AttributeControllerRegisters {
  enum Index : std::uint8_t {
    palette_first = 0x00,
    palette_last = 0x0F,
    mode_control = 0x10,
    overscan_color = 0x11,
    color_plane_enable = 0x12,
    horizontal_pel_panning = 0x13,
    color_select = 0x14,
  };
  static constexpr std::uint8_t count = 0x15;
  static constexpr std::uint8_t palette_address_source_bit = 0x20;

  std::uint8_t address = 0;     // Attribute Address register: index in bits 0-4, bit 5 PAS
  bool expecting_data = false;  // the flip-flop: the next write to 0x3C0 is a value
  std::array<std::uint8_t, count> reg{};

  std::uint8_t index() const { return address & 0x1F; }
  // Palette Address Source: clear hands the palette to the processor and the screen goes black.
  bool picture_on() const { return (address & palette_address_source_bit) != 0; }

  // Attribute Mode Control register.
  bool graphics() const { return vga_bits::bit(reg[mode_control], 0); }
  bool pixel_panning_reset_at_split() const { return vga_bits::bit(reg[mode_control], 5); }
  bool eight_bit_colour() const { return vga_bits::bit(reg[mode_control], 6); }
  bool palette_bits_5_4_select() const { return vga_bits::bit(reg[mode_control], 7); }

  std::uint8_t palette(unsigned entry) const { return reg[entry & 0x0F]; }
  std::uint8_t enabled_planes() const { return reg[color_plane_enable] & 0x0F; }
  unsigned panning() const { return reg[horizontal_pel_panning] & 0x0Fu; }
  std::uint8_t colour_select() const { return reg[color_select] & 0x0F; }

  // Input Status 1 was read.
  void reset_flip_flop() { expecting_data = false; }
  void write(std::uint8_t value);                                                   // port 0x3C0
  std::uint8_t read_address() const { return address; }                             // port 0x3C0
  std::uint8_t read_data() const { return index() < count ? reg[index()] : 0x00; }  // 0x3C1

  std::string describe() const;
};

}  // namespace sim
