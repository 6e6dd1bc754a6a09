#pragma once

// The simulated PC's time, as far as the inline window accesses need it: on a bus with a cost
// each access adds its cost to machine time where it is made, and compares the time with the
// machine's next due time, without a call unless something came due.

#include <atomic>
#include <cstdint>
#include <limits>

#include "platform_implementation/processor.h"

namespace sim {

// The machine's time in nanoseconds since power-on, and the time at which the machine has
// something to do next: the words of the machine's clock (sim/core/clock.h), kept here so that
// the inline accesses reach them without the machine. Written by the main thread alone, read by
// other threads too: lock-free atomics, relaxed, for the time orders nothing else.
struct ClockWords {
  std::atomic<std::int64_t> now{0};
  std::atomic<std::int64_t> due{std::numeric_limits<std::int64_t>::max()};
};
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

inline ClockWords clock_words;

// A window access's cost, as its instruction ends: when the time reaches the next due time, what
// came due is served at once.
inline void advance_clock(std::int64_t cost) noexcept {
  constexpr auto relaxed = std::memory_order_relaxed;
  const std::int64_t time = clock_words.now.load(relaxed) + cost;
  clock_words.now.store(time, relaxed);
  if (time >= clock_words.due.load(relaxed)) [[unlikely]] {
    cpu::request_attention();
    cpu::serve_held_requests();
  }
}

}  // namespace sim
