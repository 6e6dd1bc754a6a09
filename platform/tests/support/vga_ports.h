#pragma once

// Register access for the VGA tests, as a program does it: through the platform's ports.

#include <cstdint>
#include <iterator>

#include "library/video_modes.h"
#include "platform/ports.h"
#include "platform/video_bios.h"

namespace vga_test {

inline constexpr std::uint16_t sequencer_port = 0x3C4;
inline constexpr std::uint16_t graphics_port = 0x3CE;
inline constexpr std::uint16_t crtc_port = 0x3D4;
inline constexpr std::uint16_t input_status_1_port = 0x3DA;

// Index in the low byte, value in the high byte, to an index port.
inline void write_indexed(std::uint16_t index_port, std::uint8_t index, std::uint8_t value) {
  platform::out_word(index_port, static_cast<std::uint16_t>(index | value << 8));
}

inline std::uint8_t read_indexed(std::uint16_t index_port, std::uint8_t index) {
  platform::out_byte(index_port, index);
  return platform::in_byte(static_cast<std::uint16_t>(index_port + 1));
}

// An attribute controller register, leaving the palette address source set: picture on.
inline void write_attribute(std::uint8_t index, std::uint8_t value) {
  static_cast<void>(platform::in_byte(input_status_1_port));
  platform::out_byte(0x3C0, static_cast<std::uint8_t>(index | 0x20));
  platform::out_byte(0x3C0, value);
}

inline void set_dac_colour(std::uint8_t index, std::uint8_t red, std::uint8_t green,
                           std::uint8_t blue) {
  platform::out_byte(0x3C8, index);
  platform::out_byte(0x3C9, red);
  platform::out_byte(0x3C9, green);
  platform::out_byte(0x3C9, blue);
}

// Mode 13h made planar: chain-4 off, byte addressing, the split screen never panned, picture on.
inline void enter_unchained_320x200() {
  platform::bios_set_video_mode(0x13);
  write_indexed(sequencer_port, 0x04, 0x06);
  write_indexed(crtc_port, 0x17, 0xE3);
  write_indexed(crtc_port, 0x14, 0x00);
  write_attribute(0x10, 0x61);
}

// The 480-line vertical timing of the unchained 320 x 240 mode, from the library's own table.
inline void enter_480_lines() {
  platform::out_byte(0x3C2, 0xE3);
  write_indexed(crtc_port, 0x11, read_indexed(crtc_port, 0x11) & 0x7F);
  platform::out_words(crtc_port, mode_x_240_crtc, std::size(mode_x_240_crtc));
}

}  // namespace vga_test
