#pragma once

#include <atomic>
#include <cstdint>

namespace sim::bios {

// The handlers the system has on the vectors at power-on.

// Vector 8: counts the BIOS tick (the doubleword at 0040:006C, reset at midnight) and sends the
// end of interrupt.
void timer_handler();
// Vector 9: reads the byte, acknowledges it on port B and sends the end of interrupt.
void keyboard_handler();
// Every other vector: returns at once.
void unused_handler();

// Ticks per day of the BIOS counter: 24 hours at 1,193,182 / 65536 Hz.
inline constexpr std::uint32_t ticks_per_day = 0x1800B0;

inline std::atomic<std::uint32_t> tick_count{0};
inline std::atomic<std::uint8_t> midnight_passed{0};
inline std::atomic<std::uint8_t> last_keyboard_byte{0};

static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

// The BIOS data area as the power-on self test leaves it.
inline void power_on() noexcept {
  tick_count.store(0, std::memory_order_relaxed);
  midnight_passed.store(0, std::memory_order_relaxed);
  last_keyboard_byte.store(0, std::memory_order_relaxed);
}

}  // namespace sim::bios
