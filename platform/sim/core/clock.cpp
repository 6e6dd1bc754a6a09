#include "sim/core/clock.h"

#include <time.h>

namespace sim {

namespace clock {

Nanoseconds monotonic_now() noexcept {
  timespec time{};
  clock_gettime(CLOCK_MONOTONIC, &time);
  return Nanoseconds{time.tv_sec} * nanoseconds_per_second + time.tv_nsec;
}

}  // namespace clock

void Clock::reset(Kind kind) noexcept {
  stepped_.store(kind == Kind::stepped, relaxed);
  now_.store(0, relaxed);
  due_.store(never, relaxed);
  origin_.store(clock::monotonic_now(), relaxed);
}

Nanoseconds Clock::real_time() const noexcept {
  return clock::monotonic_now() - origin_.load(relaxed);
}

}  // namespace sim
