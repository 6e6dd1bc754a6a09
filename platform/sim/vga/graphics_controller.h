#pragma once

#include <array>
#include <cstdint>

#include "sim/vga/register_file.h"
#include "sim/vga/video_memory.h"

namespace sim {

// The graphics controller's registers (port 0x3CE index, 0x3CF data), in index order: how
// processor reads and writes of the window reach the four planes.
struct GraphicsControllerRegisters {
  template <unsigned position, unsigned width = 1>
  using Bits = vga_registers::Bits<position, width>;

  // Data Rotate's Function Select.
  enum class Function : std::uint8_t { replace = 0, and_latch = 1, or_latch = 2, xor_latch = 3 };

  // Memory Map Select, Miscellaneous bits 2-3: where the adapter decodes processor addresses.
  enum class MemoryMap : std::uint8_t {
    a0000_128k = 0,  // A0000-BFFFF
    a0000_64k = 1,   // A0000-AFFFF
    b0000_32k = 2,   // B0000-B7FFF
    b8000_32k = 3,   // B8000-BFFFF
  };

  // clang-format off
  // Set/Reset, Enable Set/Reset, Color Compare and Color Don't Care: one bit a plane.
  union PlaneBits {
    static constexpr std::uint8_t implemented = 0x0F;
    vga_registers::Byte value{};
    Bits<0, 4> planes;
  };
  union DataRotate {
    static constexpr std::uint8_t implemented = 0x1F;
    vga_registers::Byte value{};
    Bits<0, 3> rotate_count;
    Bits<3, 2> function_select;  // values of Function
  };
  union ReadMapSelect {
    static constexpr std::uint8_t implemented = 0x03;
    vga_registers::Byte value{};
    Bits<0, 2> map_select;
  };
  union GraphicsMode {
    static constexpr std::uint8_t implemented = 0x7B;
    vga_registers::Byte value{};
    Bits<0, 2> write_mode;
    Bits<3> read_mode;
    Bits<4> odd_even;        // the processor reaches the planes odd/even
    Bits<5> shift_register;
    Bits<6> color_256;       // 256-colour shift mode
  };
  union Miscellaneous {
    static constexpr std::uint8_t implemented = 0x0F;
    vga_registers::Byte value{};
    Bits<0> graphics_mode;   // clear for alphanumeric modes
    Bits<1> chain_odd_even;
    Bits<2, 2> memory_map;   // values of MemoryMap
  };
  // clang-format on

  PlaneBits set_reset;            // 00
  PlaneBits enable_set_reset;     // 01
  PlaneBits color_compare;        // 02
  DataRotate data_rotate;         // 03
  ReadMapSelect read_map_select;  // 04
  GraphicsMode graphics_mode;     // 05
  Miscellaneous miscellaneous;    // 06
  PlaneBits color_dont_care;      // 07
  std::uint8_t bit_mask = 0;      // 08

  Function function() const { return Function(unsigned{data_rotate.function_select}); }
  MemoryMap memory_map() const { return MemoryMap(unsigned{miscellaneous.memory_map}); }

  // The four plane bytes (plane p in byte p) that a processor write of `value` makes from the
  // latches, before the map mask: write modes 0 to 3 with set/reset, the rotation, the logical
  // function and the bit mask.
  std::uint32_t written_planes(std::uint8_t value, std::uint32_t latches) const;
  // What a processor read returns from the latches it has just loaded: plane `plane` in read
  // mode 0; in read mode 1 a bit set where every plane of Color Don't Care matches Color Compare.
  std::uint8_t read_result(std::uint32_t latches, unsigned plane) const;
};

// The graphics controller, with its Graphics Address register.
using GraphicsController = vga_registers::IndexedRegisters<GraphicsControllerRegisters, 0x0F>;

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
  const std::uint8_t rotated = graphics_logic::rotate_right(value, data_rotate.rotate_count);
  std::uint32_t data = 0;
  std::uint32_t mask = each_plane(bit_mask);
  switch (graphics_mode.write_mode) {
    case 0: {
      const std::uint32_t from_set_reset = plane_bytes(enable_set_reset.planes);
      data = (each_plane(rotated) & ~from_set_reset) |
             (plane_bytes(set_reset.planes) & from_set_reset);
      break;
    }
    case 1:
      return latches;
    case 2:
      data = plane_bytes(value & 0x0Fu);
      break;
    case 3:
      data = plane_bytes(set_reset.planes);
      mask &= each_plane(rotated);
      break;
  }
  data = graphics_logic::apply(function(), data, latches);
  return (data & mask) | (latches & ~mask);
}

inline std::uint8_t GraphicsControllerRegisters::read_result(std::uint32_t latches,
                                                             unsigned plane) const {
  if (graphics_mode.read_mode == 0) {
    return static_cast<std::uint8_t>(latches >> (8 * plane));
  }
  const std::uint32_t compared = VideoMemory::plane_bytes(color_dont_care.planes);
  const std::uint32_t differences =
      (latches ^ VideoMemory::plane_bytes(color_compare.planes)) & compared;
  const std::uint32_t any = differences | differences >> 8 | differences >> 16 | differences >> 24;
  return static_cast<std::uint8_t>(~any);
}

}  // namespace sim
