#pragma once

#include <cstdint>

namespace platform {

// Interrupt 10h, function 00h (Set Video Mode). With bit 7 of `mode` clear the BIOS also clears
// the display memory.
void bios_set_video_mode(std::uint8_t mode);

}  // namespace platform
