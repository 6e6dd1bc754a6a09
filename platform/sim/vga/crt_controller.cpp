/*
 * Stores values written to the CRT controller's data port, less the bits a register lacks and
 * subject to the write protection of registers 00-07.
 */
#include "sim/vga/crt_controller.h"

namespace sim {

namespace {

using C = CrtControllerRegisters;

// The counts, the start address, the cursor location and the offset hold eight bits each.
constexpr auto implemented_bits = vga_bits::implemented_bits<C::count>({
    {C::overflow, C::Overflow::all_fields},
    {C::preset_row_scan, C::PresetRowScan::all_fields},
    {C::maximum_scan_line, C::MaximumScanLine::all_fields},
    {C::cursor_start, C::CursorStart::all_fields},
    {C::cursor_end, C::CursorEnd::all_fields},
    {C::vertical_retrace_end, C::VerticalRetraceEnd::all_fields},
    {C::underline_location, C::UnderlineLocation::all_fields},
    {C::end_vertical_blanking, C::EndVerticalBlanking::all_fields},
    {C::mode_control, C::ModeControl::all_fields},
});

}  // namespace

void CrtControllerRegisters::write_data(std::uint8_t value) {
  if (index >= count) {
    return;
  }
  value &= implemented_bits[index];
  // The protect bit is in register 0x11, outside the protected range, so a program can still clear
  // it.
  if (protected_registers() && index <= overflow) {
    if (index != overflow) {
      return;
    }
    // Only bit 4 gets through: with 0x1F held, writing 0x00 leaves 0x0F.
    constexpr std::uint8_t unprotected = Overflow::line_compare_bit8.mask();
    value = (reg[overflow] & ~unprotected) | (value & unprotected);
  }
  reg[index] = value;
}

}  // namespace sim
