#pragma once

#include <cstdint>

namespace platform {

// An address in the program's one flat address space. The first megabyte of physical memory lies
// at its physical addresses, so the VGA's memory window starts at 0xA0000.
using FlatAddress = std::uintptr_t;

inline constexpr FlatAddress video_window_base = 0xA0000;
inline constexpr FlatAddress video_window_size = 0x10000;

// Accesses to the 64 KB window of the VGA at 0xA0000. Every one reaches the adapter; none is
// served from a cache. An address outside the window is a programming error.
inline void window_store32(FlatAddress address, std::uint32_t value);
inline void window_store8(FlatAddress address, std::uint8_t value);
inline std::uint32_t window_load32(FlatAddress address);
inline std::uint8_t window_load8(FlatAddress address);

// `count` 32-bit stores of `value` at ascending addresses from `address` (REP STOSD).
void window_fill32(FlatAddress address, std::uint32_t value, std::uint32_t count);

}  // namespace platform

// The inline operations' bodies come from the platform under this interface, from its own
// include folder: the simulated PC's is platform/sim/implementation.
#include "platform_implementation/video_window.h"
