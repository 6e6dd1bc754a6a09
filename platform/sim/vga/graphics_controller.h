#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "sim/vga/register_bits.h"

namespace sim {

// The graphics controller's registers (port 0x3CE index, 0x3CF data): how processor reads and
// writes of the window reach the four planes.
struct GraphicsControllerRegisters {
  enum Index : std::uint8_t {
    set_reset = 0x00,
    enable_set_reset = 0x01,
    color_compare = 0x02,
    data_rotate = 0x03,
    read_map_select = 0x04,
    graphics_mode = 0x05,
    miscellaneous = 0x06,
    color_dont_care = 0x07,
    bit_mask = 0x08,
  };
  static constexpr std::uint8_t count = 9;

  // Data Rotate bits 3-4.
  enum class Function : std::uint8_t { replace = 0, and_latch = 1, or_latch = 2, xor_latch = 3 };

  // Memory Map Select, Miscellaneous bits 2-3: where the adapter decodes processor addresses.
  enum class MemoryMap : std::uint8_t {
    a0000_128k = 0,  // A0000-BFFFF
    a0000_64k = 1,   // A0000-AFFFF
    b0000_32k = 2,   // B0000-B7FFF
    b8000_32k = 3,   // B8000-BFFFF
  };

  std::uint8_t index = 0;  // Graphics Address register, bits 0-3
  std::array<std::uint8_t, count> reg{};

  std::uint8_t set_reset_planes() const { return reg[set_reset] & 0x0F; }
  std::uint8_t set_reset_enabled_planes() const { return reg[enable_set_reset] & 0x0F; }
  std::uint8_t compare_colour() const { return reg[color_compare] & 0x0F; }
  unsigned rotate_count() const { return vga_bits::field(reg[data_rotate], 0, 3); }
  Function function() const { return Function(vga_bits::field(reg[data_rotate], 3, 2)); }
  unsigned read_plane() const { return vga_bits::field(reg[read_map_select], 0, 2); }
  unsigned write_mode() const { return vga_bits::field(reg[graphics_mode], 0, 2); }
  unsigned read_mode() const { return vga_bits::field(reg[graphics_mode], 3, 1); }
  bool odd_even_reads() const { return vga_bits::bit(reg[graphics_mode], 4); }
  bool graphics() const { return vga_bits::bit(reg[miscellaneous], 0); }
  MemoryMap memory_map() const { return MemoryMap(vga_bits::field(reg[miscellaneous], 2, 2)); }
  std::uint8_t compared_planes() const { return reg[color_dont_care] & 0x0F; }
  std::uint8_t written_bits() const { return reg[bit_mask]; }

  // The four plane bytes (plane p in byte p) that a processor write of `value` makes from the
  // latches, before the map mask: write modes 0 to 3 with set/reset, the rotation, the logical
  // function and the bit mask.
  std::uint32_t written_planes(std::uint8_t value, std::uint32_t latches) const;
  // What a processor read returns from the latches it has just loaded: plane `plane` in read
  // mode 0; in read mode 1 a bit set where every plane of Color Don't Care matches Color Compare.
  std::uint8_t read_result(std::uint32_t latches, unsigned plane) const;

  std::uint8_t read_index() const { return index; }
  void write_index(std::uint8_t value) { index = value & 0x0F; }
  std::uint8_t read_data() const { return index < count ? reg[index] : 0x00; }
  void write_data(std::uint8_t value);

  std::string describe() const;
};

}  // namespace sim
