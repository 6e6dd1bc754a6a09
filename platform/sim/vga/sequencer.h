#pragma once

#include <array>
#include <cstdint>

#include "sim/vga/register_bits.h"

namespace sim {

// The sequencer's registers (port 0x3C4 index, 0x3C5 data). Bits the IBM VGA does not implement
// are not stored and read back as 0.
struct SequencerRegisters {
  using Field = vga_bits::Field;

  enum Index : std::uint8_t {
    reset = 0x00,
    clocking_mode = 0x01,
    map_mask = 0x02,
    character_map_select = 0x03,
    memory_mode = 0x04,
  };
  static constexpr std::uint8_t count = 5;

  // The fields of each register, by their documented names.
  // clang-format off
  struct Address {
    static constexpr Field sequencer_address{0, 3};
  };
  // Reset register: both bits are active low, so the sequencer runs only with both set.
  struct Reset {
    static constexpr Field asynchronous_reset{0};
    static constexpr Field synchronous_reset{1};
    static constexpr std::uint8_t all_fields =
        vga_bits::mask_of(asynchronous_reset, synchronous_reset);
  };
  struct ClockingMode {
    static constexpr Field dot_mode_8{0};        // 8/9 Dot Clocks: set for 8-dot characters
    static constexpr Field shift_load{2};
    static constexpr Field dot_clock_divide{3};  // Dot Clock: set halves the dot clock
    static constexpr Field shift_4{4};
    static constexpr Field screen_off{5};        // Screen Off: a blank picture, timing unchanged
    static constexpr std::uint8_t all_fields =
        vga_bits::mask_of(dot_mode_8, shift_load, dot_clock_divide, shift_4, screen_off);
  };
  struct MapMask {
    static constexpr Field map_enable{0, 4};     // one bit a plane
    static constexpr std::uint8_t all_fields = vga_bits::mask_of(map_enable);
  };
  struct CharacterMapSelect {
    static constexpr Field map_b_low{0, 2};
    static constexpr Field map_a_low{2, 2};
    static constexpr Field map_b_high{4};
    static constexpr Field map_a_high{5};
    static constexpr std::uint8_t all_fields =
        vga_bits::mask_of(map_b_low, map_a_low, map_b_high, map_a_high);
  };
  struct MemoryMode {
    static constexpr Field extended_memory{1};
    static constexpr Field odd_even{2};          // Odd/Even: set gives sequential addressing
    static constexpr Field chain4{3};            // Chain 4: address bits 0-1 select the plane
    static constexpr std::uint8_t all_fields = vga_bits::mask_of(extended_memory, odd_even, chain4);
  };
  // clang-format on

  std::uint8_t index = 0;  // Sequencer Address register
  std::array<std::uint8_t, count> reg{};

  bool running() const {
    return Reset::asynchronous_reset.set_in(reg[reset]) &&
           Reset::synchronous_reset.set_in(reg[reset]);
  }

  // Clocking Mode register.
  bool eight_dot_characters() const { return ClockingMode::dot_mode_8.set_in(reg[clocking_mode]); }
  bool dot_clock_halved() const {
    return ClockingMode::dot_clock_divide.set_in(reg[clocking_mode]);
  }
  bool screen_off() const { return ClockingMode::screen_off.set_in(reg[clocking_mode]); }

  // Map Mask register: the planes a processor write reaches.
  std::uint8_t write_planes() const {
    return static_cast<std::uint8_t>(MapMask::map_enable.of(reg[map_mask]));
  }

  // Memory Mode register.
  bool odd_even_disabled() const { return MemoryMode::odd_even.set_in(reg[memory_mode]); }
  bool chain4() const { return MemoryMode::chain4.set_in(reg[memory_mode]); }

  std::uint8_t read_index() const { return index; }
  void write_index(std::uint8_t value) { index = Address::sequencer_address.mask() & value; }
  std::uint8_t read_data() const;
  void write_data(std::uint8_t value);
};

}  // namespace sim
