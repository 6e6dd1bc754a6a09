#include "dos/real_mode.h"

#include <errno.h>

#include "dos_errors.h"

namespace dos {

bool real_mode_interrupt(uint8_t vector, RealModeRegisters& registers) {
  // The host reads the structure at ES:EDI; ES is the program's flat data selector throughout.
  uint16_t result = 0x0300;
  uint8_t failed = 0;
  asm volatile("int $0x31\n\tsetc %1"
               : "+a"(result), "=q"(failed)
               : "b"(static_cast<uint32_t>(vector)), "c"(0), "D"(&registers)
               : "memory", "cc");
  return failed == 0;
}

bool dos_function(uint16_t ax, RealModeRegisters& registers) {
  registers.eax = ax;
  if (!real_mode_interrupt(0x21, registers)) {
    errno = ENOSYS;
    return false;
  }
  if (registers.carry()) {
    errno = errno_of_dos_error(static_cast<uint16_t>(registers.eax));
    return false;
  }
  return true;
}

}  // namespace dos
