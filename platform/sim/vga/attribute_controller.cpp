/*
 * Pairs writes: from the index state, 0x30 then 0x41 sends 0x41 to register 0x10.
 */
#include "sim/vga/attribute_controller.h"

namespace sim {

void AttributeController::write(std::uint8_t value) {
  if (!expecting_data) {
    address.value.byte = value & Address::implemented;
    expecting_data = true;
    return;
  }
  write_register(index(), value);
  expecting_data = false;
}

}  // namespace sim
