#pragma once

#include <stdint.h>

namespace dos {

// The errno value nearest to a DOS error code (INT 21h's AX after a carry).
int errno_of_dos_error(uint16_t code);

}  // namespace dos
