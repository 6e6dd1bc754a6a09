#pragma once

#include <array>
#include <cstdint>

#include "sim/vga/register_file.h"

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
};

// The graphics controller, with its Graphics Address register.
using GraphicsController = vga_registers::IndexedRegisters<GraphicsControllerRegisters, 0x0F>;

}  // namespace sim
