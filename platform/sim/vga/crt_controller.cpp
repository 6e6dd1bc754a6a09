#include "sim/vga/crt_controller.h"

namespace sim {

namespace {

using C = CrtControllerRegisters;

// The bits each register implements; the others are not stored and read back as 0.
// clang-format off
constexpr std::array<std::uint8_t, C::count> implemented_bits = {
  //  0     1     2     3     4     5     6     7     8     9     A     B     C     D     E     F
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x3F, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x7F, 0xEF, 0xFF,
};
// clang-format on

// The named fields of a register are exactly its implemented bits.
static_assert(implemented_bits[C::overflow] == C::Overflow::all_fields);
static_assert(implemented_bits[C::preset_row_scan] == C::PresetRowScan::all_fields);
static_assert(implemented_bits[C::maximum_scan_line] == C::MaximumScanLine::all_fields);
static_assert(implemented_bits[C::vertical_retrace_end] == C::VerticalRetraceEnd::all_fields);
static_assert(implemented_bits[C::underline_location] == C::UnderlineLocation::all_fields);
static_assert(implemented_bits[C::mode_control] == C::ModeControl::all_fields);

}  // namespace

void CrtControllerRegisters::write_data(std::uint8_t value) {
  if (index >= count)
    return;
  value &= implemented_bits[index];
  if (protected_registers() && index <= overflow) {
    if (index != overflow)
      return;
    constexpr std::uint8_t unprotected = Overflow::line_compare_bit8.mask();
    value = (reg[overflow] & ~unprotected) | (value & unprotected);
  }
  reg[index] = value;
}

}  // namespace sim
