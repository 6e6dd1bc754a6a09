#pragma once

#include <cstdint>

#include "platform/video_window.h"

namespace platform {

// Accesses anywhere in the flat address space: the program's own memory or the video window,
// chosen by the address, as a MOV on the real machine reaches either.
inline std::uint8_t flat_load8(FlatAddress address);
inline std::uint32_t flat_load32(FlatAddress address);
inline void flat_store8(FlatAddress address, std::uint8_t value);
inline void flat_store32(FlatAddress address, std::uint32_t value);

// The flat address of an object of the program.
template <typename T>
FlatAddress flat_address_of(T* object) {
  return reinterpret_cast<FlatAddress>(object);
}

}  // namespace platform

// The inline operations' bodies, from the platform under this interface.
#include "platform_implementation/memory.h"
