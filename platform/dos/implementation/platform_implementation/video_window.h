#pragma once

// How a DOS program reaches the window of platform/video_window.h: the first megabyte lies at
// its physical addresses in the flat address space, so each access is one MOV at the address
// itself. Volatile, so that the compiler neither merges, widens, reorders nor drops any of them.

#include <cstdint>

#include "platform/video_window.h"

namespace platform {

inline void window_store32(FlatAddress address, std::uint32_t value) {
  *reinterpret_cast<volatile std::uint32_t*>(address) = value;
}

inline void window_store8(FlatAddress address, std::uint8_t value) {
  *reinterpret_cast<volatile std::uint8_t*>(address) = value;
}

inline std::uint32_t window_load32(FlatAddress address) {
  return *reinterpret_cast<volatile const std::uint32_t*>(address);
}

inline std::uint8_t window_load8(FlatAddress address) {
  return *reinterpret_cast<volatile const std::uint8_t*>(address);
}

}  // namespace platform
