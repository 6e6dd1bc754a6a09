#pragma once

// The keyboard's ports on the PC's system board, and the acknowledge of a byte. Private to the
// library and its tests.

#include <cstdint>

#include "platform/ports.h"

namespace keyboard {

inline constexpr std::uint16_t data_port = 0x60;
inline constexpr std::uint16_t system_control_port_b = 0x61;
// Port B bit 7, keyboard clear: set, the byte is taken; clear again, the next one may come.
inline constexpr std::uint8_t clear_bit = 0x80;

// Takes the byte the keyboard presents, as a keyboard interrupt handler does after reading port
// 0x60: pulses bit 7 of port B, keeping its other bits as they read.
inline void acknowledge() {
  const std::uint8_t port_b = platform::in_byte(system_control_port_b);
  platform::out_byte(system_control_port_b, static_cast<std::uint8_t>(port_b | clear_bit));
  platform::out_byte(system_control_port_b, port_b);
}

}  // namespace keyboard
