#pragma once

#include <cstdint>
#include <cstring>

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

namespace flat_access {

// Whether an access of `size` bytes at `address` is one for the adapter. One that straddles the
// window's edge is taken to the window, which reports it.
inline bool reaches_window(FlatAddress address, unsigned size) {
  return address + size > video_window_base && address < video_window_base + video_window_size;
}

// The program's memory, at any alignment.
template <typename T>
T load(FlatAddress address) {
  T value{};
  std::memcpy(&value, reinterpret_cast<const void*>(address), sizeof value);
  return value;
}

template <typename T>
void store(FlatAddress address, T value) {
  std::memcpy(reinterpret_cast<void*>(address), &value, sizeof value);
}

}  // namespace flat_access

inline std::uint8_t flat_load8(FlatAddress address) {
  if (flat_access::reaches_window(address, 1))
    return window_load8(address);
  return flat_access::load<std::uint8_t>(address);
}

inline std::uint32_t flat_load32(FlatAddress address) {
  if (flat_access::reaches_window(address, 4))
    return window_load32(address);
  return flat_access::load<std::uint32_t>(address);
}

inline void flat_store8(FlatAddress address, std::uint8_t value) {
  if (flat_access::reaches_window(address, 1))
    return window_store8(address, value);
  flat_access::store(address, value);
}

inline void flat_store32(FlatAddress address, std::uint32_t value) {
  if (flat_access::reaches_window(address, 4))
    return window_store32(address, value);
  flat_access::store(address, value);
}

}  // namespace platform
