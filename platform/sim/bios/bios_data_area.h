#pragma once

#include <atomic>
#include <cstdint>

namespace sim {

// What the system's interrupt handlers keep in the BIOS data area (segment 0040h). Atomics, as
// the handlers may run inside the IRQ signal handler while the main line reads them.
struct BiosDataArea {
  // Ticks per day of the tick count: 24 hours at 1,193,182 / 65536 Hz.
  static constexpr std::uint32_t ticks_per_day = 0x1800B0;

  std::atomic<std::uint32_t> tick_count{0};         // 0040:006C, reset at midnight
  std::atomic<std::uint8_t> midnight_passed{0};     // 0040:0070
  std::atomic<std::uint8_t> last_keyboard_byte{0};  // the last byte the keyboard handler read
  // 0040:0050: the video BIOS's cursor on page 0, the column in the low byte and the row in the
  // high byte, where its teletype writes next.
  std::atomic<std::uint16_t> cursor_position{0};

  static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

  // As the power-on self test leaves it.
  void reset() noexcept {
    tick_count.store(0, std::memory_order_relaxed);
    midnight_passed.store(0, std::memory_order_relaxed);
    last_keyboard_byte.store(0, std::memory_order_relaxed);
    cursor_position.store(0, std::memory_order_relaxed);
  }
};

}  // namespace sim
