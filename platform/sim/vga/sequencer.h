#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "sim/vga/register_bits.h"

namespace sim {

// The sequencer's registers (port 0x3C4 index, 0x3C5 data). Bits the IBM VGA does not implement
// are not stored and read back as 0.
struct SequencerRegisters {
  enum Index : std::uint8_t {
    reset = 0x00,
    clocking_mode = 0x01,
    map_mask = 0x02,
    character_map_select = 0x03,
    memory_mode = 0x04,
  };
  static constexpr std::uint8_t count = 5;

  std::uint8_t index = 0;  // Sequencer Address register, bits 0-2
  std::array<std::uint8_t, count> reg{};

  // Reset register: both bits are active low.
  bool running() const { return (reg[reset] & 0x03) == 0x03; }

  // Clocking Mode register.
  bool eight_dot_characters() const { return vga_bits::bit(reg[clocking_mode], 0); }
  bool dot_clock_halved() const { return vga_bits::bit(reg[clocking_mode], 3); }
  bool screen_off() const { return vga_bits::bit(reg[clocking_mode], 5); }

  // Map Mask register: the planes a processor write reaches.
  std::uint8_t write_planes() const { return reg[map_mask] & 0x0F; }

  // Memory Mode register.
  bool odd_even_disabled() const { return vga_bits::bit(reg[memory_mode], 2); }
  bool chain4() const { return vga_bits::bit(reg[memory_mode], 3); }

  std::uint8_t read_index() const { return index; }
  void write_index(std::uint8_t value) { index = value & 0x07; }
  std::uint8_t read_data() const;
  void write_data(std::uint8_t value);

  std::string describe() const;
};

}  // namespace sim
