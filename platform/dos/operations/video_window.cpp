/*
 * Fills `count` consecutive 32-bit cells with one value; a zero count stores nothing.
 */
#include "platform/video_window.h"

namespace platform {

void window_fill32(FlatAddress address, std::uint32_t value, std::uint32_t count) {
  asm volatile("rep stosl" : "+D"(address), "+c"(count) : "a"(value) : "memory");
}

}  // namespace platform
