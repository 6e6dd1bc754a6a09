#pragma once

// The VGA registers the library programs: the ports of the IBM VGA's colour I/O addresses
// (Miscellaneous Output bit 0 set, as modes 13h and 03h leave it), the indexes behind them, and
// the bits the library reads or changes. Private to the library and its tests.

#include <cstdint>

namespace vga {

// Ports.
inline constexpr std::uint16_t attribute_port = 0x3C0;  // index and data, by the flip-flop
inline constexpr std::uint16_t misc_output_port = 0x3C2;
inline constexpr std::uint16_t sequencer_port = 0x3C4;
inline constexpr std::uint16_t dac_write_index_port = 0x3C8;
inline constexpr std::uint16_t dac_data_port = 0x3C9;
inline constexpr std::uint16_t graphics_port = 0x3CE;
inline constexpr std::uint16_t crtc_index_port = 0x3D4;
inline constexpr std::uint16_t crtc_data_port = 0x3D5;
inline constexpr std::uint16_t input_status_1_port = 0x3DA;

// Input Status 1.
inline constexpr std::uint8_t display_not_drawing_bit = 0x01;  // bit 0: retrace or border
inline constexpr std::uint8_t vertical_retrace_bit = 0x08;     // bit 3

// Sequencer indexes.
inline constexpr std::uint8_t sequencer_reset = 0x00;
inline constexpr std::uint8_t sequencer_map_mask = 0x02;
inline constexpr std::uint8_t sequencer_memory_mode = 0x04;

// CRT controller indexes.
inline constexpr std::uint8_t crtc_overflow = 0x07;
inline constexpr std::uint8_t crtc_maximum_scan_line = 0x09;
inline constexpr std::uint8_t crtc_start_address_high = 0x0C;
inline constexpr std::uint8_t crtc_start_address_low = 0x0D;
inline constexpr std::uint8_t crtc_vertical_retrace_end = 0x11;
inline constexpr std::uint8_t crtc_offset = 0x13;
inline constexpr std::uint8_t crtc_underline_location = 0x14;
inline constexpr std::uint8_t crtc_mode_control = 0x17;
inline constexpr std::uint8_t crtc_line_compare = 0x18;

// CRT controller bits.
inline constexpr std::uint8_t overflow_line_compare_bit8 = 0x10;      // Overflow bit 4
inline constexpr std::uint8_t maximum_scan_line_compare_bit9 = 0x40;  // Maximum Scan Line bit 6
inline constexpr std::uint8_t retrace_end_protect_bit = 0x80;         // Vertical Retrace End bit 7

// Graphics controller indexes.
inline constexpr std::uint8_t graphics_read_map_select = 0x04;

// Attribute controller indexes, and the palette address source bit written with them: while it
// is clear the attribute controller shows no picture.
inline constexpr std::uint8_t attribute_mode_control = 0x10;
inline constexpr std::uint8_t attribute_horizontal_pel_panning = 0x13;
inline constexpr std::uint8_t palette_address_source_bit = 0x20;

// A word for an index port: the register index in the low byte, its value in the high byte, so
// that one word output writes both.
constexpr std::uint16_t register_word(std::uint8_t index, std::uint32_t value) {
  return static_cast<std::uint16_t>(index | (value & 0xFF) << 8);
}

}  // namespace vga
