/*
 * Passes data writes on to the indexed registers unless protection covers the selected one.
 */
#include "sim/vga/crt_controller.h"

#include <cstddef>

namespace sim {

void CrtController::write_data(std::uint8_t value) {
  constexpr std::size_t overflow_index = offsetof(CrtControllerRegisters, overflow);
  // Register 11 lies above 07, so protection can still be lifted.
  if (index >= count || !vertical_retrace_end.protect_registers_0_7 || index > overflow_index) {
    IndexedRegisters::write_data(value);
    return;
  }
  if (index == overflow_index) {
    constexpr std::uint8_t unprotected = decltype(Overflow::line_compare_bit8)::mask;
    // While protected, 0x1F written with 0x00 becomes 0x0F.
    overflow.value.byte = (overflow.value.byte & ~unprotected) | (value & unprotected);
  }
}

}  // namespace sim
