#include "sim/core/clock.h"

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
// Only the processor's thread moves the time on; other threads take the time of its last read.
// The IRQ signal handler runs on that thread and may break into one of the main line's reads, and
// a handler that polls the raster needs the time to move: so each read makes a sample of its own
// from the last one committed and commits it whole. The handler's sample has a slot of its own;
// the main line's read commits only if no handler's came meanwhile, and otherwise reads again
// from that one, so that the time never runs backward.
struct Sample {
  std::atomic<Nanoseconds> host{0};        // the monotonic clock at the read
  std::atomic<Nanoseconds> time{0};        // machine time then
  std::atomic<Nanoseconds> synced_cpu{0};  // the thread's CPU clock at its last read
  std::atomic<Nanoseconds> synced_at{0};   // machine time then
};

constexpr std::uint64_t handler_slot = 2;
Sample samples[3];
// The committed sample: a count of commits times 4, plus its slot.
std::atomic<std::uint64_t> committed{0};
std::atomic<bool> reading{false};  // the main line is inside a read
std::atomic<pthread_t> processor{};
std::atomic<Nanoseconds> origin{0};  // the monotonic clock at machine time 0
std::atomic<Nanoseconds> latest{0};  // the last committed time, for other threads

static_assert(std::atomic<Nanoseconds>::is_always_lock_free);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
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

void store(Sample& sample, Nanoseconds host, Nanoseconds time, Nanoseconds synced_cpu,
           Nanoseconds synced_at) noexcept {
  sample.host.store(host, relaxed);
  sample.time.store(time, relaxed);
  sample.synced_cpu.store(synced_cpu, relaxed);
  sample.synced_at.store(synced_at, relaxed);
}

void start_samples(Nanoseconds host, Nanoseconds time) noexcept {
  store(samples[0], host, time, thread_cpu_now(), time);
  committed.store(0, relaxed);
  reading.store(false, relaxed);
  latest.store(time, relaxed);
}

// The processor's read of real time.
Nanoseconds read_real_time() noexcept {
  const bool in_handler = reading.load(relaxed);
  reading.store(true, relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  Nanoseconds time = 0;
  for (;;) {
    std::uint64_t seen = committed.load(relaxed);
    const Sample& from = samples[seen % 4];
    const std::uint64_t into = in_handler ? handler_slot : (seen % 4 == 0 ? 1 : 0);
    const Nanoseconds before = from.time.load(relaxed);
    Nanoseconds synced_cpu = from.synced_cpu.load(relaxed);
    Nanoseconds synced_at = from.synced_at.load(relaxed);
    const Nanoseconds now = clock::monotonic_now();
    const Nanoseconds since = now - from.host.load(relaxed);
    time = before + since;
    if (since > clock::gap_ns) {
      const Nanoseconds cpu = thread_cpu_now();
      time = std::clamp(synced_at + (cpu - synced_cpu), before, time);
      synced_cpu = cpu;
      synced_at = time;
    }
    store(samples[into], now, time, synced_cpu, synced_at);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const std::uint64_t next = (seen / 4 + 1) * 4 + into;
    if (in_handler) {
      committed.store(next, relaxed);  // nothing breaks into a handler's read
      break;
    }
    if (committed.compare_exchange_strong(seen, next, relaxed)) {
      break;
    }
  }
  latest.store(time, relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  reading.store(in_handler, relaxed);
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
  const Nanoseconds now = monotonic_now();
  origin.store(now, relaxed);
  start_samples(now, 0);
}

void after_fork_in_child() noexcept {
  // A child's thread has a CPU clock of its own, which starts from nothing; the machine goes on
  // from where the parent's processor left it.
  processor.store(pthread_self(), relaxed);
  start_samples(monotonic_now(), latest.load(relaxed));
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
