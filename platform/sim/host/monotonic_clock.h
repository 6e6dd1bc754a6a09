#pragma once

// The host's monotonic clock, which a step of the wall clock does not move: the one place the
// simulated PC and its monitor name it, for its reading and for the waits until a time on it.
// Async-signal-safe.

#include <pthread.h>
#include <semaphore.h>
#include <time.h>

#include <cerrno>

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

// Sleeps until `time`; a signal that ends the sleep early (a key, the monitor) leaves the rest
// slept all the same.
inline void sleep_until_ns(Nanoseconds time) noexcept {
  const timespec at = monotonic_timespec(time);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

// Waits for `semaphore` until `deadline` at the latest: whether it was posted.
inline bool wait_until_ns(sem_t& semaphore, Nanoseconds deadline) noexcept {
  const timespec at = monotonic_timespec(deadline);
  return sem_clockwait(&semaphore, CLOCK_MONOTONIC, &at) == 0;
}

// Joins `thread` if it ends by `deadline`: whether it did.
inline bool join_until_ns(pthread_t thread, Nanoseconds deadline) noexcept {
  const timespec at = monotonic_timespec(deadline);
  return pthread_clockjoin_np(thread, nullptr, CLOCK_MONOTONIC, &at) == 0;
}

}  // namespace sim::host
