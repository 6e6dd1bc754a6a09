#pragma once

// The host's monotonic clock, which a step of the wall clock does not move: the one place the
// simulated PC and its monitor read it, and the form their waits until a time on it take
// (clock_nanosleep, sem_clockwait, pthread_clockjoin_np). Async-signal-safe.

#include <time.h>

#include "sim/host/nanoseconds.h"

namespace sim::host {

inline Nanoseconds now_ns() noexcept {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return Nanoseconds{now.tv_sec} * nanoseconds_per_second + now.tv_nsec;
}

// `time` on that clock, as the waits take it.
inline timespec monotonic_timespec(Nanoseconds time) noexcept {
  return timespec{.tv_sec = static_cast<time_t>(time / nanoseconds_per_second),
                  .tv_nsec = static_cast<long>(time % nanoseconds_per_second)};
}

}  // namespace sim::host
