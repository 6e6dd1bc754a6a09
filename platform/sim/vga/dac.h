#pragma once

#include <array>
#include <cstdint>

namespace sim {

// One DAC colour, six bits a component.
struct DacColour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;

  friend bool operator==(const DacColour&, const DacColour&) = default;
};

// The video DAC: 256 colours behind one address register (0x3C8 sets it for writing, 0x3C7 for
// reading), 0x3C9 taking or giving red, green and blue in turn and then moving on to the next
// colour, and the PEL Mask at 0x3C6.
struct Dac {
  std::array<DacColour, 256> colours{};
  std::uint8_t address = 0;
  std::uint8_t component = 0;             // 0 red, 1 green, 2 blue
  std::array<std::uint8_t, 3> pending{};  // a colour being written takes effect whole
  bool reading = false;                   // the last address written was 0x3C7's
  std::uint8_t pel_mask = 0xFF;

  // DAC State register, bits 0-1: which address register was written last.
  static constexpr std::uint8_t state_write = 0x00;  // 0x3C8
  static constexpr std::uint8_t state_read = 0x03;   // 0x3C7

  void write_read_address(std::uint8_t value);                                    // 0x3C7
  void write_write_address(std::uint8_t value);                                   // 0x3C8
  std::uint8_t read_state() const { return reading ? state_read : state_write; }  // 0x3C7
  std::uint8_t read_write_address() const { return address; }                     // 0x3C8
  void write_data(std::uint8_t value);                                            // 0x3C9
  std::uint8_t read_data();                                                       // 0x3C9

  // The colour `index` shows on the screen, after the PEL Mask.
  const DacColour& shown(std::uint8_t index) const { return colours[index & pel_mask]; }
};

}  // namespace sim
