#pragma once

#include <atomic>
#include <cstdint>

#include "platform_implementation/machine_clock.h"
#include "sim/host/nanoseconds.h"

namespace sim {

// The machine's one time base, shared by the timer, the VGA's raster, the bus and the trace:
// nanoseconds since the machine was powered on. It is made of what the program does, as an
// emulated PC's time is made of the emulated processor's cycles: each platform operation moves
// it on by its cost under the machine profile, and the program's own code between operations
// costs nothing. No host clock enters it; the machine is only paced to the host's clock (see
// pacing.h). Moved only by the main thread (its main line and its handlers); other threads read
// the last value. Async-signal-safe. The machine's own, like its devices.
class Clock {
 public:
  // In real time the machine runs by itself, paced to the host's clock; on the stepped clock a
  // test also moves the time by hand, and nothing paces it.
  enum class Kind : std::uint8_t { real, stepped };

  // `attention`: the processor's doorbell, which the clock rings when an operation's cost reaches
  // the next due time, so that the operation's end serves what came due. `words`: the time and the
  // due time, where the inline window accesses of a timed bus add their costs without a call.
  constexpr Clock(cpu::Doorbell& attention, ClockWords& words) noexcept
      : attention_(attention), now_(words.now), due_(words.due) {}
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;

  // Machine time 0 is now; nothing is due.
  void reset(Kind kind) noexcept;

  bool stepped() const noexcept { return stepped_.load(relaxed); }
  Nanoseconds now() const noexcept { return now_.load(relaxed); }
  // The host's time since machine time 0.
  Nanoseconds real_time() const noexcept;

  // An operation's cost: the time moves on by `duration`, and when it reaches the machine's next
  // due time the main line's attention is asked for. One compare, no device poll.
  void advance(Nanoseconds duration) noexcept {
    if (duration <= 0) {
      return;
    }
    const Nanoseconds time = now_.load(relaxed) + duration;
    now_.store(time, relaxed);
    if (time >= due_.load(relaxed)) {
      attention_.ring();
    }
  }
  // The same to `time`; never backward.
  void advance_to(Nanoseconds time) noexcept {
    const Nanoseconds current = now_.load(relaxed);
    if (time > current) {
      advance(time - current);
    }
  }

  // The machine time at which the machine has something to do next (a timer edge, a retrace the
  // monitor copies, a pacing check), or `never`; set by the machine after each poll of its
  // devices.
  void set_next_due(Nanoseconds time) noexcept { due_.store(time, relaxed); }
  Nanoseconds next_due() const noexcept { return due_.load(relaxed); }

 private:
  static constexpr auto relaxed = std::memory_order_relaxed;
  static_assert(std::atomic<Nanoseconds>::is_always_lock_free);

  cpu::Doorbell& attention_;
  // Written by the main thread alone (a signal handler on it never breaks into a write: time
  // moves inside instructions, and a signal that finds one under way only marks its request),
  // read by other threads too, so lock-free atomics, relaxed: the time base orders nothing else.
  std::atomic<bool> stepped_{false};
  std::atomic<Nanoseconds>& now_;
  std::atomic<Nanoseconds>& due_;
  std::atomic<Nanoseconds> origin_{0};  // the host's monotonic clock at machine time 0
};

}  // namespace sim
