#pragma once

#include <cstdint>

#include "platform/handler.h"

namespace platform {

// DPMI 0x0204, Get Protected Mode Interrupt Vector.
HandlerAddress dpmi_get_protected_mode_vector(std::uint8_t vector);

// DPMI 0x0205, Set Protected Mode Interrupt Vector: from then on the interrupt runs `handler`.
// Returns 0, or the host's DPMI error (8022h: not a code selector) with the vector unchanged.
std::uint16_t dpmi_set_protected_mode_vector(std::uint8_t vector, HandlerAddress handler);

// DPMI 0x000A, Create Alias Descriptor: a new data selector for the memory of `selector`.
std::uint16_t dpmi_create_alias_descriptor(std::uint16_t selector);

// The selectors the DOS extender gave the program when it was loaded.
std::uint16_t program_code_selector();
std::uint16_t program_data_selector();

}  // namespace platform
