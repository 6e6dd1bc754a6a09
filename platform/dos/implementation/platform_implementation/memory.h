#pragma once

// How a DOS program makes the flat accesses of platform/memory.h: its own memory and the video
// window are the same address space, so an access is a MOV at the address. Volatile, since the
// address may be the adapter's.

#include <cstdint>

#include "platform/memory.h"

namespace platform {

inline std::uint8_t flat_load8(FlatAddress address) {
  return *reinterpret_cast<volatile const std::uint8_t*>(address);
}

inline std::uint32_t flat_load32(FlatAddress address) {
  return *reinterpret_cast<volatile const std::uint32_t*>(address);
}

inline void flat_store8(FlatAddress address, std::uint8_t value) {
  *reinterpret_cast<volatile std::uint8_t*>(address) = value;
}

inline void flat_store32(FlatAddress address, std::uint32_t value) {
  *reinterpret_cast<volatile std::uint32_t*>(address) = value;
}

}  // namespace platform
