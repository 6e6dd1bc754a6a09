#pragma once

// How the simulated PC serves the flat accesses of platform/memory.h. The program's memory is the
// host's; the window's addresses, which on the real machine are physical memory at 0xA0000, go to
// the simulated adapter.

#include <cstdint>
#include <cstring>

#include "platform/memory.h"
#include "platform/video_window.h"

namespace platform {

namespace flat_access {

// Whether an access of `size` bytes at `address` is one for the adapter: anywhere in the VGA's
// addresses, 0xA0000-0xBFFFF, where its Memory Map Select may decode it. One that straddles
// their edge is taken to the window, which reports it.
inline bool reaches_window(FlatAddress address, unsigned size) {
  return address + size > video_window_base && address < sim::adapter_addresses_end;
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
  if (flat_access::reaches_window(address, 1)) {
    return window_load8(address);
  }
  return flat_access::load<std::uint8_t>(address);
}

inline std::uint32_t flat_load32(FlatAddress address) {
  if (flat_access::reaches_window(address, 4)) {
    return window_load32(address);
  }
  return flat_access::load<std::uint32_t>(address);
}

inline void flat_store8(FlatAddress address, std::uint8_t value) {
  if (flat_access::reaches_window(address, 1)) {
    return window_store8(address, value);
  }
  flat_access::store(address, value);
}

inline void flat_store32(FlatAddress address, std::uint32_t value) {
  if (flat_access::reaches_window(address, 4)) {
    return window_store32(address, value);
  }
  flat_access::store(address, value);
}

}  // namespace platform
