#include "sim/core/clock.h"

#include <time.h>

#include <atomic>

#include "platform_implementation/processor.h"

namespace sim {
namespace {

// Written by the main thread alone (a signal handler on it never breaks into a write: time
// moves inside instructions, and a signal that finds one under way only marks its request), read
// by other threads too, so lock-free atomics, relaxed: the time base orders nothing else.
std::atomic<bool> stepped_mode{false};
std::atomic<Nanoseconds> now{0};
std::atomic<Nanoseconds> due{never};
std::atomic<Nanoseconds> origin{0};  // the monotonic clock at machine time 0

static_assert(std::atomic<Nanoseconds>::is_always_lock_free);

constexpr auto relaxed = std::memory_order_relaxed;

}  // namespace

Nanoseconds machine_time() noexcept {
  return now.load(relaxed);
}

namespace clock {

Nanoseconds monotonic_now() noexcept {
  timespec time{};
  clock_gettime(CLOCK_MONOTONIC, &time);
  return Nanoseconds{time.tv_sec} * nanoseconds_per_second + time.tv_nsec;
}

void reset(Kind kind) noexcept {
  stepped_mode.store(kind == Kind::stepped, relaxed);
  now.store(0, relaxed);
  due.store(never, relaxed);
  origin.store(monotonic_now(), relaxed);
}

bool stepped() noexcept {
  return stepped_mode.load(relaxed);
}

Nanoseconds real_time() noexcept {
  return monotonic_now() - origin.load(relaxed);
}

void advance(Nanoseconds duration) noexcept {
  if (duration <= 0) {
    return;
  }
  const Nanoseconds time = now.load(relaxed) + duration;
  now.store(time, relaxed);
  if (time >= due.load(relaxed)) {
    cpu::request_attention();
  }
}

void advance_to(Nanoseconds time) noexcept {
  const Nanoseconds current = now.load(relaxed);
  if (time > current) {
    advance(time - current);
  }
}

void set_next_due(Nanoseconds time) noexcept {
  due.store(time, relaxed);
}

Nanoseconds next_due() noexcept {
  return due.load(relaxed);
}

}  // namespace clock
}  // namespace sim
