#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "sim/vga/register_bits.h"

namespace sim {

// The CRT controller's registers (port 0x3D4 index, 0x3D5 data), with the fields that span the
// CRTC Overflow (07) and Maximum Scan Line (09) registers put together.
struct CrtControllerRegisters {
  enum Index : std::uint8_t {
    horizontal_total = 0x00,
    horizontal_display_end = 0x01,
    vertical_total = 0x06,
    overflow = 0x07,
    preset_row_scan = 0x08,
    maximum_scan_line = 0x09,
    start_address_high = 0x0C,
    start_address_low = 0x0D,
    vertical_retrace_start = 0x10,
    vertical_retrace_end = 0x11,
    vertical_display_end = 0x12,
    offset = 0x13,
    underline_location = 0x14,
    mode_control = 0x17,
    line_compare = 0x18,
  };
  static constexpr std::uint8_t count = 0x19;

  std::uint8_t index = 0;  // CRTC Address register, bits 0-4
  std::array<std::uint8_t, count> reg{};

  // Vertical Retrace End bit 7 protects registers 00-07, all but the line compare bit 8 in 07.
  bool protected_registers() const { return vga_bits::bit(reg[vertical_retrace_end], 7); }

  unsigned horizontal_total_characters() const { return reg[horizontal_total] + 5u; }
  unsigned displayed_characters() const { return reg[horizontal_display_end] + 1u; }
  unsigned vertical_total_lines() const { return overflow_field(vertical_total, 0, 5) + 2u; }
  unsigned displayed_lines() const { return overflow_field(vertical_display_end, 1, 6) + 1u; }
  unsigned retrace_start_line() const { return overflow_field(vertical_retrace_start, 2, 7); }
  unsigned retrace_end_low_bits() const { return reg[vertical_retrace_end] & 0x0Fu; }
  unsigned line_compare_line() const {
    return reg[line_compare] | vga_bits::field(reg[overflow], 4, 1) << 8 |
           vga_bits::field(reg[maximum_scan_line], 6, 1) << 9;
  }

  unsigned start_address() const { return reg[start_address_high] << 8 | reg[start_address_low]; }
  unsigned preset_rows() const { return vga_bits::field(reg[preset_row_scan], 0, 5); }
  unsigned byte_panning() const { return vga_bits::field(reg[preset_row_scan], 5, 2); }
  // Scan lines of one character row, less one (Maximum Scan Line bits 0-4).
  unsigned last_row_scan() const { return vga_bits::field(reg[maximum_scan_line], 0, 5); }
  bool double_scan() const { return vga_bits::bit(reg[maximum_scan_line], 7); }
  unsigned row_offset() const { return reg[offset]; }
  bool doubleword_addressing() const { return vga_bits::bit(reg[underline_location], 6); }
  bool byte_addressing() const { return vga_bits::bit(reg[mode_control], 6); }
  // In word mode, memory address bit 0 is MA 15 when set, MA 13 when clear.
  bool address_wrap_ma15() const { return vga_bits::bit(reg[mode_control], 5); }

  std::uint8_t read_index() const { return index; }
  void write_index(std::uint8_t value) { index = value & 0x1F; }
  std::uint8_t read_data() const { return index < count ? reg[index] : 0x00; }
  void write_data(std::uint8_t value);

  std::string describe() const;

 private:
  // A 10-bit field: the register's 8 bits, then bit 8 and bit 9 from the CRTC Overflow register.
  unsigned overflow_field(Index low, unsigned bit8, unsigned bit9) const {
    return reg[low] | vga_bits::field(reg[overflow], bit8, 1) << 8 |
           vga_bits::field(reg[overflow], bit9, 1) << 9;
  }
};

}  // namespace sim
