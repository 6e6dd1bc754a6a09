#include "sim/clock.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>

namespace sim {
namespace {

// Read by signal handlers, by other threads and by the polling loops, so lock-free atomics,
// relaxed: the time base orders nothing else.
std::atomic<bool> stepped_mode{false};
std::atomic<Nanoseconds> stepped_now{0};

// Real time. The processor's thread's CPU clock is the machine's time, but a read of it costs
// the host some 350 ns against 20 for the monotonic clock, and the bus and the raster's polling
// loops read the time all the while. So machine time advances with the monotonic clock from one
// read to the next, and only a read that finds more than gap_ns since the previous one asks the
// CPU clock how much of that the thread ran: what it ran since the CPU clock's last read, less
// what the reads in between already counted, kept between none of the gap and all of it.
//
// Only the processor's thread moves the time on. The IRQ signal handler runs on that thread and
// may break into one of the main line's reads: it then takes the time of the read before and
// leaves the state alone, so that the main line's read ends as it began. Other threads take the
// time of the processor's last read.
std::atomic<pthread_t> processor{};
std::atomic<bool> reading{false};
std::atomic<Nanoseconds> origin{0};      // monotonic clock at machine time 0
std::atomic<Nanoseconds> last_read{0};   // monotonic clock at the processor's last read
std::atomic<Nanoseconds> latest{0};      // machine time at that read
std::atomic<Nanoseconds> synced_cpu{0};  // the thread's CPU clock at its last read
std::atomic<Nanoseconds> synced_at{0};   // machine time then

static_assert(std::atomic<Nanoseconds>::is_always_lock_free);
static_assert(std::atomic<pthread_t>::is_always_lock_free);

constexpr auto relaxed = std::memory_order_relaxed;

Nanoseconds read(clockid_t id) noexcept {
  timespec now{};
  clock_gettime(id, &now);
  return Nanoseconds{now.tv_sec} * nanoseconds_per_second + now.tv_nsec;
}

Nanoseconds thread_cpu_now() noexcept {
  return read(CLOCK_THREAD_CPUTIME_ID);
}

bool on_processor() noexcept {
  return pthread_equal(pthread_self(), processor.load(relaxed)) != 0;
}

// The processor's read of real time.
Nanoseconds read_real_time() noexcept {
  if (reading.load(relaxed)) {
    return latest.load(relaxed);  // a handler inside the main line's read
  }
  reading.store(true, relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);

  const Nanoseconds now = clock::monotonic_now();
  const Nanoseconds since = now - last_read.load(relaxed);
  const Nanoseconds before = latest.load(relaxed);
  Nanoseconds time = before + since;
  if (since > clock::gap_ns) {
    const Nanoseconds cpu = thread_cpu_now();
    const Nanoseconds ran = synced_at.load(relaxed) + (cpu - synced_cpu.load(relaxed));
    time = std::clamp(ran, before, time);
    synced_cpu.store(cpu, relaxed);
    synced_at.store(time, relaxed);
  }
  last_read.store(now, relaxed);
  latest.store(time, relaxed);

  std::atomic_signal_fence(std::memory_order_seq_cst);
  reading.store(false, relaxed);
  return time;
}

}  // namespace

Nanoseconds machine_time() noexcept {
  if (stepped_mode.load(relaxed)) {
    return stepped_now.load(relaxed);
  }
  if (!on_processor()) {
    return latest.load(relaxed);
  }
  return read_real_time();
}

namespace clock {

Nanoseconds monotonic_now() noexcept {
  return read(CLOCK_MONOTONIC);
}

void reset(Kind kind) noexcept {
  if (kind == Kind::stepped) {
    stepped_now.store(0, relaxed);
    stepped_mode.store(true, relaxed);
    return;
  }
  stepped_mode.store(false, relaxed);
  processor.store(pthread_self(), relaxed);
  reading.store(false, relaxed);
  const Nanoseconds now = monotonic_now();
  origin.store(now, relaxed);
  last_read.store(now, relaxed);
  latest.store(0, relaxed);
  synced_cpu.store(thread_cpu_now(), relaxed);
  synced_at.store(0, relaxed);
}

void after_fork_in_child() noexcept {
  // A child's thread has a CPU clock of its own, which starts from nothing; the machine goes on
  // from where the parent's processor left it.
  processor.store(pthread_self(), relaxed);
  reading.store(false, relaxed);
  last_read.store(monotonic_now(), relaxed);
  synced_cpu.store(thread_cpu_now(), relaxed);
  synced_at.store(latest.load(relaxed), relaxed);
}

bool stepped() noexcept {
  return stepped_mode.load(relaxed);
}

Nanoseconds host_time_at(Nanoseconds time) noexcept {
  // The host's clock is read after the machine's, so the time comes out late, never early, by
  // what passes between the two reads; and a signal handler inside the main line's read, which
  // takes the time of the read before, arms no timer for a moment already past.
  const Nanoseconds now = machine_time();
  return monotonic_now() + (time - now);
}

Nanoseconds real_time() noexcept {
  return monotonic_now() - origin.load(relaxed);
}

void advance(Nanoseconds duration) noexcept {
  if (duration > 0) {
    stepped_now.store(stepped_now.load(relaxed) + duration, relaxed);
  }
}

void advance_to(Nanoseconds time) noexcept {
  if (time > stepped_now.load(relaxed)) {
    stepped_now.store(time, relaxed);
  }
}

}  // namespace clock
}  // namespace sim
