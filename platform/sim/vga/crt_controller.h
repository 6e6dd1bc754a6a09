#pragma once

#include <cstdint>

#include "sim/vga/register_file.h"

namespace sim {

// The CRT controller's registers (port 0x3D4 index, 0x3D5 data), in index order, with the
// counts that span the CRTC Overflow (07) and Maximum Scan Line (09) registers put together. A
// register of one 8-bit value (a count, the start address, the cursor location, the offset)
// holds all eight bits.
struct CrtControllerRegisters {
  template <unsigned position, unsigned width = 1>
  using Bits = vga_registers::Bits<position, width>;

  // clang-format off
  union EndHorizontalBlanking {
    static constexpr std::uint8_t implemented = 0xFF;
    vga_registers::Byte value{};
    Bits<0, 5> end_horizontal_blanking;  // bits 0-4 of the blank's end
    Bits<5, 2> display_enable_skew;
  };
  union EndHorizontalRetrace {
    static constexpr std::uint8_t implemented = 0xFF;
    vga_registers::Byte value{};
    Bits<0, 5> end_horizontal_retrace;
    Bits<5, 2> horizontal_retrace_skew;
    Bits<7> end_horizontal_blanking_bit5;
  };
  // CRTC Overflow register: bit 8, and for three of them bit 9, of the vertical counts whose
  // low eight bits have registers of their own. Line compare bit 9 is in Maximum Scan Line.
  union Overflow {
    static constexpr std::uint8_t implemented = 0xFF;
    vga_registers::Byte value{};
    Bits<0> vertical_total_bit8;
    Bits<1> vertical_display_end_bit8;
    Bits<2> vertical_retrace_start_bit8;
    Bits<3> start_vertical_blanking_bit8;
    Bits<4> line_compare_bit8;  // the one bit of 00-07 never protected
    Bits<5> vertical_total_bit9;
    Bits<6> vertical_display_end_bit9;
    Bits<7> vertical_retrace_start_bit9;
  };
  union PresetRowScan {
    static constexpr std::uint8_t implemented = 0x7F;
    vga_registers::Byte value{};
    Bits<0, 5> starting_row_scan_count;
    Bits<5, 2> byte_panning;
  };
  union MaximumScanLine {
    static constexpr std::uint8_t implemented = 0xFF;
    vga_registers::Byte value{};
    Bits<0, 5> maximum_scan_line;  // scan lines of a character row, less one
    Bits<5> start_vertical_blanking_bit9;
    Bits<6> line_compare_bit9;
    Bits<7> scan_doubling;         // 200 to 400 line conversion
  };
  union CursorStart {
    static constexpr std::uint8_t implemented = 0x3F;
    vga_registers::Byte value{};
    Bits<0, 5> cursor_scan_line_start;
    Bits<5> cursor_disable;
  };
  union CursorEnd {
    static constexpr std::uint8_t implemented = 0x7F;
    vga_registers::Byte value{};
    Bits<0, 5> cursor_scan_line_end;
    Bits<5, 2> cursor_skew;
  };
  union VerticalRetraceEnd {
    static constexpr std::uint8_t implemented = 0xFF;
    vga_registers::Byte value{};
    Bits<0, 4> vertical_retrace_end;  // low four bits of the retrace's end line
    Bits<4> clear_vertical_interrupt;
    Bits<5> enable_vertical_interrupt;
    Bits<6> select_5_refresh_cycles;
    Bits<7> protect_registers_0_7;    // all of 00-07 but line compare bit 8
  };
  union UnderlineLocation {
    static constexpr std::uint8_t implemented = 0x7F;
    vga_registers::Byte value{};
    Bits<0, 5> underline_location;
    Bits<5> count_by_4;
    Bits<6> double_word_mode;  // the display address counts in doublewords
  };
  union EndVerticalBlanking {
    static constexpr std::uint8_t implemented = 0x7F;
    vga_registers::Byte value{};
    Bits<0, 7> end_vertical_blanking;  // low seven bits of the blank's end line
  };
  // CRTC Mode Control register. Word/Byte Mode set counts the display address in bytes; clear,
  // in words, memory address bit 0 then taken from MA 15 when Address Wrap is set, MA 13 when
  // clear. Doubleword mode, in Underline Location, overrides both.
  union ModeControl {
    static constexpr std::uint8_t implemented = 0xEF;
    vga_registers::Byte value{};
    Bits<0> compatibility_mode_support;
    Bits<1> select_row_scan_counter;
    Bits<2> horizontal_retrace_select;
    Bits<3> count_by_two;
    Bits<5> address_wrap;
    Bits<6> word_byte_mode;
    Bits<7> hardware_reset;
  };
  // clang-format on

  std::uint8_t horizontal_total = 0;              // 00
  std::uint8_t horizontal_display_end = 0;        // 01
  std::uint8_t start_horizontal_blanking = 0;     // 02
  EndHorizontalBlanking end_horizontal_blanking;  // 03
  std::uint8_t start_horizontal_retrace = 0;      // 04
  EndHorizontalRetrace end_horizontal_retrace;    // 05
  std::uint8_t vertical_total = 0;                // 06
  Overflow overflow;                              // 07
  PresetRowScan preset_row_scan;                  // 08
  MaximumScanLine maximum_scan_line;              // 09
  CursorStart cursor_start;                       // 0A
  CursorEnd cursor_end;                           // 0B
  std::uint8_t start_address_high = 0;            // 0C
  std::uint8_t start_address_low = 0;             // 0D
  std::uint8_t cursor_location_high = 0;          // 0E
  std::uint8_t cursor_location_low = 0;           // 0F
  std::uint8_t vertical_retrace_start = 0;        // 10
  VerticalRetraceEnd vertical_retrace_end;        // 11
  std::uint8_t vertical_display_end = 0;          // 12
  std::uint8_t offset = 0;                        // 13: words of character addresses a row
  UnderlineLocation underline_location;           // 14
  std::uint8_t start_vertical_blanking = 0;       // 15
  EndVerticalBlanking end_vertical_blanking;      // 16
  ModeControl mode_control;                       // 17
  std::uint8_t line_compare = 0;                  // 18

  unsigned horizontal_total_characters() const { return horizontal_total + 5u; }
  unsigned displayed_characters() const { return horizontal_display_end + 1u; }
  unsigned vertical_total_lines() const {
    return (vertical_total | overflow.vertical_total_bit8 << 8 |
            overflow.vertical_total_bit9 << 9) +
           2u;
  }
  unsigned displayed_lines() const {
    return (vertical_display_end | overflow.vertical_display_end_bit8 << 8 |
            overflow.vertical_display_end_bit9 << 9) +
           1u;
  }
  unsigned retrace_start_line() const {
    return vertical_retrace_start | overflow.vertical_retrace_start_bit8 << 8 |
           overflow.vertical_retrace_start_bit9 << 9;
  }
  // The blanking ends at the first character after its start whose low six bits are these.
  unsigned horizontal_blank_end_low_bits() const {
    return end_horizontal_blanking.end_horizontal_blanking |
           end_horizontal_retrace.end_horizontal_blanking_bit5 << 5;
  }
  // The vertical blanking ends at the first line after its start whose low seven bits are End
  // Vertical Blanking's.
  unsigned vertical_blank_start_line() const {
    return start_vertical_blanking | overflow.start_vertical_blanking_bit8 << 8 |
           maximum_scan_line.start_vertical_blanking_bit9 << 9;
  }
  unsigned line_compare_line() const {
    return line_compare | overflow.line_compare_bit8 << 8 |
           maximum_scan_line.line_compare_bit9 << 9;
  }
  unsigned start_address() const { return start_address_high << 8 | start_address_low; }
};

// The CRT controller, with its CRTC Address register. Vertical Retrace End's Protect Registers
// 0-7 keeps 00-07 as they are, all but the line compare bit 8 in 07.
struct CrtController : vga_registers::IndexedRegisters<CrtControllerRegisters, 0x1F> {
  void write_data(std::uint8_t value);
};

}  // namespace sim
