#pragma once

#include <cstdint>

namespace sim {

// One key of the PC keyboard as it sends it in scan code set 1: its make code (the break code is
// make | 0x80), and whether it is one of the enhanced keyboard's grey keys, which it sends after
// the prefix 0xE0. What a terminal's bytes and the window's keys both become.
struct PcKey {
  static constexpr std::uint8_t grey_prefix = 0xE0;
  static constexpr std::uint8_t break_bit = 0x80;

  std::uint8_t code = 0;
  bool grey = false;

  constexpr std::uint8_t make_code() const noexcept { return code; }
  constexpr std::uint8_t break_code() const noexcept {
    return static_cast<std::uint8_t>(code | break_bit);
  }
};

}  // namespace sim
