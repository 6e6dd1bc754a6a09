#pragma once

#include <array>
#include <cstdint>

#include "sim/vga/register_bits.h"
#include "sim/vga/video_memory.h"

namespace sim {

// The graphics controller's registers (port 0x3CE index, 0x3CF data): how processor reads and
// writes of the window reach the four planes.
struct GraphicsControllerRegisters {
  using Field = vga_bits::Field;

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

  // The fields of each register, by their documented names.
  // clang-format off
  struct Address {
    static constexpr Field graphics_address{0, 4};
  };
  // Set/Reset, Enable Set/Reset, Color Compare and Color Don't Care: one bit a plane.
  struct PlaneBits {
    static constexpr Field planes{0, 4};
    static constexpr std::uint8_t all_fields = vga_bits::mask_of(planes);
  };
  struct DataRotate {
    static constexpr Field rotate_count{0, 3};
    static constexpr Field function_select{3, 2};  // values of Function
    static constexpr std::uint8_t all_fields = vga_bits::mask_of(rotate_count, function_select);
  };
  struct ReadMapSelect {
    static constexpr Field map_select{0, 2};
    static constexpr std::uint8_t all_fields = vga_bits::mask_of(map_select);
  };
  struct GraphicsMode {
    static constexpr Field write_mode{0, 2};
    static constexpr Field read_mode{3};
    static constexpr Field odd_even{4};        // the processor reaches the planes odd/even
    static constexpr Field shift_register{5};
    static constexpr Field color_256{6};       // 256-colour shift mode
    static constexpr std::uint8_t all_fields =
        vga_bits::mask_of(write_mode, read_mode, odd_even, shift_register, color_256);
  };
  struct Miscellaneous {
    static constexpr Field graphics_mode{0};   // clear for alphanumeric modes
    static constexpr Field chain_odd_even{1};
    static constexpr Field memory_map{2, 2};   // values of MemoryMap
    static constexpr std::uint8_t all_fields =
        vga_bits::mask_of(graphics_mode, chain_odd_even, memory_map);
  };
  // clang-format on

  // Data Rotate's Function Select.
  enum class Function : std::uint8_t { replace = 0, and_latch = 1, or_latch = 2, xor_latch = 3 };

  // Memory Map Select, Miscellaneous bits 2-3: where the adapter decodes processor addresses.
  enum class MemoryMap : std::uint8_t {
    a0000_128k = 0,  // A0000-BFFFF
    a0000_64k = 1,   // A0000-AFFFF
    b0000_32k = 2,   // B0000-B7FFF
    b8000_32k = 3,   // B8000-BFFFF
  };

  std::uint8_t index = 0;  // Graphics Address register
  std::array<std::uint8_t, count> reg{};

  std::uint8_t set_reset_planes() const { return planes_of(set_reset); }
  std::uint8_t set_reset_enabled_planes() const { return planes_of(enable_set_reset); }
  std::uint8_t compare_colour() const { return planes_of(color_compare); }
  unsigned rotate_count() const { return DataRotate::rotate_count.of(reg[data_rotate]); }
  Function function() const { return Function(DataRotate::function_select.of(reg[data_rotate])); }
  unsigned read_plane() const { return ReadMapSelect::map_select.of(reg[read_map_select]); }
  unsigned write_mode() const { return GraphicsMode::write_mode.of(reg[graphics_mode]); }
  unsigned read_mode() const { return GraphicsMode::read_mode.of(reg[graphics_mode]); }
  bool odd_even_reads() const { return GraphicsMode::odd_even.set_in(reg[graphics_mode]); }
  bool graphics() const { return Miscellaneous::graphics_mode.set_in(reg[miscellaneous]); }
  MemoryMap memory_map() const {
    return MemoryMap(Miscellaneous::memory_map.of(reg[miscellaneous]));
  }
  std::uint8_t compared_planes() const { return planes_of(color_dont_care); }
  std::uint8_t written_bits() const { return reg[bit_mask]; }

  // The four plane bytes (plane p in byte p) that a processor write of `value` makes from the
  // latches, before the map mask: write modes 0 to 3 with set/reset, the rotation, the logical
  // function and the bit mask.
  std::uint32_t written_planes(std::uint8_t value, std::uint32_t latches) const;
  // What a processor read returns from the latches it has just loaded: plane `plane` in read
  // mode 0; in read mode 1 a bit set where every plane of Color Don't Care matches Color Compare.
  std::uint8_t read_result(std::uint32_t latches, unsigned plane) const;

  std::uint8_t read_index() const { return index; }
  void write_index(std::uint8_t value) { index = Address::graphics_address.mask() & value; }
  std::uint8_t read_data() const { return index < count ? reg[index] : 0x00; }
  void write_data(std::uint8_t value);

 private:
  std::uint8_t planes_of(Index register_index) const {
    return static_cast<std::uint8_t>(PlaneBits::planes.of(reg[register_index]));
  }
};

// The processor's side of the controller works on every byte of a window access in the modes
// that take the general path: inline, so that the path has it without a call.
namespace graphics_logic {

constexpr std::uint8_t rotate_right(std::uint8_t value, unsigned count) {
  return static_cast<std::uint8_t>(value >> count | value << ((8 - count) % 8));
}

using Function = GraphicsControllerRegisters::Function;

constexpr std::uint32_t apply(Function function, std::uint32_t data, std::uint32_t latches) {
  switch (function) {
    case Function::replace:
      return data;
    case Function::and_latch:
      return data & latches;
    case Function::or_latch:
      return data | latches;
    case Function::xor_latch:
      return data ^ latches;
  }
  return data;
}

}  // namespace graphics_logic

inline std::uint32_t GraphicsControllerRegisters::written_planes(std::uint8_t value,
                                                                 std::uint32_t latches) const {
  constexpr auto each_plane = VideoMemory::each_plane;
  constexpr auto plane_bytes = VideoMemory::plane_bytes;
  const std::uint8_t rotated = graphics_logic::rotate_right(value, rotate_count());
  std::uint32_t data = 0;
  std::uint32_t mask = each_plane(written_bits());
  switch (write_mode()) {
    case 0: {
      const std::uint32_t from_set_reset = plane_bytes(set_reset_enabled_planes());
      data = (each_plane(rotated) & ~from_set_reset) |
             (plane_bytes(set_reset_planes()) & from_set_reset);
      break;
    }
    case 1:
      return latches;
    case 2:
      data = plane_bytes(value & 0x0Fu);
      break;
    case 3:
      data = plane_bytes(set_reset_planes());
      mask &= each_plane(rotated);
      break;
  }
  data = graphics_logic::apply(function(), data, latches);
  return (data & mask) | (latches & ~mask);
}

inline std::uint8_t GraphicsControllerRegisters::read_result(std::uint32_t latches,
                                                             unsigned plane) const {
  if (read_mode() == 0) {
    return static_cast<std::uint8_t>(latches >> (8 * plane));
  }
  const std::uint32_t compared = VideoMemory::plane_bytes(compared_planes());
  const std::uint32_t differences =
      (latches ^ VideoMemory::plane_bytes(compare_colour())) & compared;
  const std::uint32_t any = differences | differences >> 8 | differences >> 16 | differences >> 24;
  return static_cast<std::uint8_t>(~any);
}

}  // namespace sim
