#pragma once

#include <cstdint>

#include "sim/vga/register_file.h"

namespace sim {

// The sequencer's registers (port 0x3C4 index, 0x3C5 data), in index order.
struct SequencerRegisters {
  template <unsigned position, unsigned width = 1>
  using Bits = vga_registers::Bits<position, width>;

  // clang-format off
  // Reset register: both bits are active low, so the sequencer runs only with both set.
  union Reset {
    static constexpr std::uint8_t implemented = 0x03;
    vga_registers::Byte value{};
    Bits<0> asynchronous_reset;
    Bits<1> synchronous_reset;
  };
  union ClockingMode {
    static constexpr std::uint8_t implemented = 0x3D;
    vga_registers::Byte value{};
    Bits<0> dot_mode_8;        // 8/9 Dot Clocks: set for 8-dot characters
    Bits<2> shift_load;
    Bits<3> dot_clock_divide;  // Dot Clock: set halves the dot clock
    Bits<4> shift_4;
    Bits<5> screen_off;        // Screen Off: a blank picture, timing unchanged
  };
  // Map Mask register: the planes a processor write reaches.
  union MapMask {
    static constexpr std::uint8_t implemented = 0x0F;
    vga_registers::Byte value{};
    Bits<0, 4> map_enable;     // one bit a plane
  };
  union CharacterMapSelect {
    static constexpr std::uint8_t implemented = 0x3F;
    vga_registers::Byte value{};
    Bits<0, 2> map_b_low;
    Bits<2, 2> map_a_low;
    Bits<4> map_b_high;
    Bits<5> map_a_high;
  };
  union MemoryMode {
    static constexpr std::uint8_t implemented = 0x0E;
    vga_registers::Byte value{};
    Bits<1> extended_memory;
    Bits<2> odd_even_disable;  // Odd/Even: set gives sequential addressing
    Bits<3> chain4;            // Chain 4: address bits 0-1 select the plane
  };
  // clang-format on

  Reset reset;                              // 00
  ClockingMode clocking_mode;               // 01
  MapMask map_mask;                         // 02
  CharacterMapSelect character_map_select;  // 03
  MemoryMode memory_mode;                   // 04

  bool running() const { return reset.asynchronous_reset && reset.synchronous_reset; }
};

// The sequencer, with its Sequencer Address register.
using Sequencer = vga_registers::IndexedRegisters<SequencerRegisters, 0x07>;

}  // namespace sim
