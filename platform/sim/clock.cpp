#include "sim/clock.h"

#include <time.h>

#include <atomic>

namespace sim {
namespace {

// Read by signal handlers and by the raster polling loop, so lock-free atomics, relaxed: the
// time base orders nothing else.
std::atomic<bool> stepped_mode{false};
std::atomic<Nanoseconds> stepped_now{0};
std::atomic<Nanoseconds> origin_ns{0};

static_assert(std::atomic<Nanoseconds>::is_always_lock_free);

}  // namespace

Nanoseconds machine_time() noexcept {
  if (stepped_mode.load(std::memory_order_relaxed)) {
    return stepped_now.load(std::memory_order_relaxed);
  }
  return clock::monotonic_now() - origin_ns.load(std::memory_order_relaxed);
}

namespace clock {

Nanoseconds monotonic_now() noexcept {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return Nanoseconds{now.tv_sec} * nanoseconds_per_second + now.tv_nsec;
}

void reset(Kind kind) noexcept {
  if (kind == Kind::stepped) {
    stepped_now.store(0, std::memory_order_relaxed);
    stepped_mode.store(true, std::memory_order_relaxed);
  } else {
    origin_ns.store(monotonic_now(), std::memory_order_relaxed);
    stepped_mode.store(false, std::memory_order_relaxed);
  }
}

bool stepped() noexcept {
  return stepped_mode.load(std::memory_order_relaxed);
}

Nanoseconds origin() noexcept {
  return origin_ns.load(std::memory_order_relaxed);
}

void advance(Nanoseconds duration) noexcept {
  if (duration > 0) {
    stepped_now.store(stepped_now.load(std::memory_order_relaxed) + duration,
                      std::memory_order_relaxed);
  }
}

void advance_to(Nanoseconds time) noexcept {
  if (time > stepped_now.load(std::memory_order_relaxed)) {
    stepped_now.store(time, std::memory_order_relaxed);
  }
}

}  // namespace clock
}  // namespace sim
