#include "platform/video_bios.h"

#include <dos/real_mode.h>

namespace platform {

// INT 10h, reached in real mode through the host.
void bios_set_video_mode(std::uint8_t mode) {
  dos::RealModeRegisters registers;
  registers.eax = mode;  // AH = 00h, Set Video Mode
  dos::real_mode_interrupt(0x10, registers);
}

}  // namespace platform
