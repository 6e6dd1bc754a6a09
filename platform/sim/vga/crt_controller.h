#pragma once

#include <array>
#include <cstdint>

#include "sim/vga/register_bits.h"

namespace sim {

// The CRT controller's registers (port 0x3D4 index, 0x3D5 data), with the fields that span the
// CRTC Overflow (07) and Maximum Scan Line (09) registers put together.
struct CrtControllerRegisters {
  using Field = vga_bits::Field;

  enum Index : std::uint8_t {
    horizontal_total = 0x00,
    horizontal_display_end = 0x01,
    start_horizontal_blanking = 0x02,
    end_horizontal_blanking = 0x03,
    end_horizontal_retrace = 0x05,
    vertical_total = 0x06,
    overflow = 0x07,
    preset_row_scan = 0x08,
    maximum_scan_line = 0x09,
    cursor_start = 0x0A,
    cursor_end = 0x0B,
    start_address_high = 0x0C,
    start_address_low = 0x0D,
    vertical_retrace_start = 0x10,
    vertical_retrace_end = 0x11,
    vertical_display_end = 0x12,
    offset = 0x13,
    underline_location = 0x14,
    start_vertical_blanking = 0x15,
    end_vertical_blanking = 0x16,
    mode_control = 0x17,
    line_compare = 0x18,
  };
  static constexpr std::uint8_t count = 0x19;

  // The fields of the registers that hold more than one value or fewer than eight bits, by
  // their documented names.
  // clang-format off
  struct Address {
    static constexpr Field crtc_address{0, 5};
  };
  struct EndHorizontalBlanking {
    static constexpr Field end_horizontal_blanking{0, 5};  // bits 0-4 of the blank's end
    static constexpr Field display_enable_skew{5, 2};
  };
  struct EndHorizontalRetrace {
    static constexpr Field end_horizontal_retrace{0, 5};
    static constexpr Field horizontal_retrace_skew{5, 2};
    static constexpr Field end_horizontal_blanking_bit5{7};
  };
  // CRTC Overflow register: bit 8, and for three of them bit 9, of the vertical counts whose
  // low eight bits have registers of their own. Line compare bit 9 is in Maximum Scan Line.
  struct Overflow {
    static constexpr Field vertical_total_bit8{0};
    static constexpr Field vertical_display_end_bit8{1};
    static constexpr Field vertical_retrace_start_bit8{2};
    static constexpr Field start_vertical_blanking_bit8{3};
    static constexpr Field line_compare_bit8{4};  // the one bit of 00-07 never protected
    static constexpr Field vertical_total_bit9{5};
    static constexpr Field vertical_display_end_bit9{6};
    static constexpr Field vertical_retrace_start_bit9{7};
    static constexpr std::uint8_t all_fields = vga_bits::mask_of(
        vertical_total_bit8, vertical_display_end_bit8, vertical_retrace_start_bit8,
        start_vertical_blanking_bit8, line_compare_bit8, vertical_total_bit9,
        vertical_display_end_bit9, vertical_retrace_start_bit9);
  };
  struct PresetRowScan {
    static constexpr Field starting_row_scan_count{0, 5};
    static constexpr Field byte_panning{5, 2};
    static constexpr std::uint8_t all_fields =
        vga_bits::mask_of(starting_row_scan_count, byte_panning);
  };
  struct MaximumScanLine {
    static constexpr Field maximum_scan_line{0, 5};  // scan lines of a character row, less one
    static constexpr Field start_vertical_blanking_bit9{5};
    static constexpr Field line_compare_bit9{6};
    static constexpr Field scan_doubling{7};         // 200 to 400 line conversion
    static constexpr std::uint8_t all_fields = vga_bits::mask_of(
        maximum_scan_line, start_vertical_blanking_bit9, line_compare_bit9, scan_doubling);
  };
  struct CursorStart {
    static constexpr Field cursor_scan_line_start{0, 5};
    static constexpr Field cursor_disable{5};
    static constexpr std::uint8_t all_fields =
        vga_bits::mask_of(cursor_scan_line_start, cursor_disable);
  };
  struct CursorEnd {
    static constexpr Field cursor_scan_line_end{0, 5};
    static constexpr Field cursor_skew{5, 2};
    static constexpr std::uint8_t all_fields = vga_bits::mask_of(cursor_scan_line_end, cursor_skew);
  };
  struct VerticalRetraceEnd {
    static constexpr Field vertical_retrace_end{0, 4};  // low four bits of the retrace's end line
    static constexpr Field clear_vertical_interrupt{4};
    static constexpr Field enable_vertical_interrupt{5};
    static constexpr Field select_5_refresh_cycles{6};
    static constexpr Field protect_registers_0_7{7};
    static constexpr std::uint8_t all_fields = vga_bits::mask_of(
        vertical_retrace_end, clear_vertical_interrupt, enable_vertical_interrupt,
        select_5_refresh_cycles, protect_registers_0_7);
  };
  struct UnderlineLocation {
    static constexpr Field underline_location{0, 5};
    static constexpr Field count_by_4{5};
    static constexpr Field double_word_mode{6};  // the display address counts in doublewords
    static constexpr std::uint8_t all_fields =
        vga_bits::mask_of(underline_location, count_by_4, double_word_mode);
  };
  struct EndVerticalBlanking {
    static constexpr Field end_vertical_blanking{0, 7};  // low seven bits of the blank's end line
    static constexpr std::uint8_t all_fields = vga_bits::mask_of(end_vertical_blanking);
  };
  // CRTC Mode Control register. Word/Byte Mode set counts the display address in bytes; clear,
  // in words, memory address bit 0 then taken from MA 15 when Address Wrap is set, MA 13 when
  // clear. Doubleword mode, in Underline Location, overrides both.
  struct ModeControl {
    static constexpr Field compatibility_mode_support{0};
    static constexpr Field select_row_scan_counter{1};
    static constexpr Field horizontal_retrace_select{2};
    static constexpr Field count_by_two{3};
    static constexpr Field address_wrap{5};
    static constexpr Field word_byte_mode{6};
    static constexpr Field hardware_reset{7};
    static constexpr std::uint8_t all_fields = vga_bits::mask_of(
        compatibility_mode_support, select_row_scan_counter, horizontal_retrace_select,
        count_by_two, address_wrap, word_byte_mode, hardware_reset);
  };
  // clang-format on

  std::uint8_t index = 0;  // CRTC Address register
  std::array<std::uint8_t, count> reg{};

  // Vertical Retrace End bit 7 protects registers 00-07, all but the line compare bit 8 in 07.
  bool protected_registers() const {
    return VerticalRetraceEnd::protect_registers_0_7.set_in(reg[vertical_retrace_end]);
  }

  unsigned horizontal_total_characters() const { return reg[horizontal_total] + 5u; }
  unsigned displayed_characters() const { return reg[horizontal_display_end] + 1u; }
  unsigned vertical_total_lines() const {
    return overflow_field(vertical_total, Overflow::vertical_total_bit8,
                          Overflow::vertical_total_bit9) +
           2u;
  }
  unsigned displayed_lines() const {
    return overflow_field(vertical_display_end, Overflow::vertical_display_end_bit8,
                          Overflow::vertical_display_end_bit9) +
           1u;
  }
  unsigned retrace_start_line() const {
    return overflow_field(vertical_retrace_start, Overflow::vertical_retrace_start_bit8,
                          Overflow::vertical_retrace_start_bit9);
  }
  unsigned horizontal_blank_start() const { return reg[start_horizontal_blanking]; }
  // The blanking ends at the first character after its start whose low six bits are these.
  unsigned horizontal_blank_end_low_bits() const {
    return EndHorizontalBlanking::end_horizontal_blanking.of(reg[end_horizontal_blanking]) |
           EndHorizontalRetrace::end_horizontal_blanking_bit5.of(reg[end_horizontal_retrace]) << 5;
  }
  unsigned vertical_blank_start_line() const {
    return reg[start_vertical_blanking] |
           Overflow::start_vertical_blanking_bit8.of(reg[overflow]) << 8 |
           MaximumScanLine::start_vertical_blanking_bit9.of(reg[maximum_scan_line]) << 9;
  }
  // The blanking ends at the first line after its start whose low seven bits are these.
  unsigned vertical_blank_end_low_bits() const {
    return EndVerticalBlanking::end_vertical_blanking.of(reg[end_vertical_blanking]);
  }
  unsigned retrace_end_low_bits() const {
    return VerticalRetraceEnd::vertical_retrace_end.of(reg[vertical_retrace_end]);
  }
  unsigned line_compare_line() const {
    return reg[line_compare] | Overflow::line_compare_bit8.of(reg[overflow]) << 8 |
           MaximumScanLine::line_compare_bit9.of(reg[maximum_scan_line]) << 9;
  }

  unsigned start_address() const { return reg[start_address_high] << 8 | reg[start_address_low]; }
  unsigned preset_rows() const {
    return PresetRowScan::starting_row_scan_count.of(reg[preset_row_scan]);
  }
  unsigned byte_panning() const { return PresetRowScan::byte_panning.of(reg[preset_row_scan]); }
  // Scan lines of one character row, less one.
  unsigned last_row_scan() const {
    return MaximumScanLine::maximum_scan_line.of(reg[maximum_scan_line]);
  }
  bool double_scan() const { return MaximumScanLine::scan_doubling.set_in(reg[maximum_scan_line]); }
  unsigned row_offset() const { return reg[offset]; }
  bool doubleword_addressing() const {
    return UnderlineLocation::double_word_mode.set_in(reg[underline_location]);
  }
  bool byte_addressing() const { return ModeControl::word_byte_mode.set_in(reg[mode_control]); }
  // In word mode, memory address bit 0 is MA 15 when set, MA 13 when clear.
  bool address_wrap_ma15() const { return ModeControl::address_wrap.set_in(reg[mode_control]); }

  std::uint8_t read_index() const { return index; }
  void write_index(std::uint8_t value) { index = Address::crtc_address.mask() & value; }
  std::uint8_t read_data() const { return index < count ? reg[index] : 0x00; }
  void write_data(std::uint8_t value);

 private:
  // A 10-bit count: the register's 8 bits, then bit 8 and bit 9 from the CRTC Overflow register.
  unsigned overflow_field(Index low, Field bit8, Field bit9) const {
    return reg[low] | bit8.of(reg[overflow]) << 8 | bit9.of(reg[overflow]) << 9;
  }
};

}  // namespace sim
