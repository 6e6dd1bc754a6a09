/*
 * Restarts machine time at 0 and measures host time elapsed since then.
 */
#include "sim/core/clock.h"

#include "sim/host/monotonic_clock.h"

namespace sim {

void Clock::reset(Kind kind) noexcept {
  stepped_.store(kind == Kind::stepped, relaxed);
  now_.store(0, relaxed);
  due_.store(never, relaxed);
  origin_.store(host::now_ns(), relaxed);
}

// Before the first reset the origin is 0, so this returns the host clock's raw reading.
Nanoseconds Clock::real_time() const noexcept {
  return host::now_ns() - origin_.load(relaxed);
}

}  // namespace sim
