#pragma once

#include <atomic>
#include <cstdint>

#include "sim/core/clock.h"

namespace sim {

// How fast the machine runs against the host's clock (BLITMARK_SPEED): a percentage of real time,
// or unpaced, as fast as the host can.
struct Speed {
  std::uint32_t percent = 100;
  bool unpaced = false;
};

// BLITMARK_SPEED: empty or unset is 100. Anything but a whole percentage from 1 to 1000 or `max`
// ends the program before it has done anything, with the values it could have given.
Speed speed_from_environment();

// Keeps machine time in step with the host's clock. Machine time is made of operations and runs
// as fast as the host runs the program, which is mostly far faster than the PC it models; so every
// pacing_check_ns of machine time the main line compares it with the host's clock and, when it is
// ahead, sleeps until the host has caught up. A machine that is behind (a busy host, a stop) runs
// on as fast as it can, but never more than most_behind_ns behind: what the host took beyond that
// is lost, the run is late, and nothing the program sees changes. A pause in the monitor's window
// is left out the same way, so the machine does not race afterwards. Main thread only.
class Pacing {
 public:
  // How far machine time may run ahead of the host's clock: one check's worth.
  static constexpr Nanoseconds pacing_check_ns = 1'000'000;
  static constexpr Nanoseconds most_behind_ns = 20'000'000;

  // At power-on, machine time 0 now: the first check is due one check's worth on.
  void reset(Speed speed) noexcept;
  // From here on the host's clock and machine `now` correspond again (after a pause, a change of
  // speed).
  void restart(Nanoseconds now) noexcept;

  // Between instructions, at any poll of the devices: when machine time `now` has reached the
  // next check, sleeps while it is ahead of the host's clock; before that, nothing (a watched
  // picture polls every few scan lines, and a sleep at each would cost more than the run). The
  // machine time of the next check, or never when unpaced.
  Nanoseconds pace(Nanoseconds now) noexcept;
  Nanoseconds next_check() const noexcept { return unpaced_ ? never : next_check_; }

  // Paced and unpaced in turn (the window's Alt+F12).
  void toggle_unpaced(Nanoseconds now) noexcept;
  bool unpaced() const noexcept { return unpaced_; }
  std::uint32_t percent() const noexcept { return speed_.percent; }
  // Whether the run was paced all along: only then does a share of real time below the speed
  // asked for mean that the host held the machine back.
  bool paced_throughout() const noexcept { return paced_throughout_; }

  // The host's time that pacing slept since power-on, machine time ahead of the host's clock.
  Nanoseconds slept_ns() const noexcept { return slept_ns_; }
  // The host's clock at the last check (or restart): the main line was running the machine then.
  // Async-signal-safe.
  Nanoseconds last_check() const noexcept { return last_check_.load(std::memory_order_relaxed); }

 private:
  Speed speed_{};
  bool unpaced_ = false;
  bool paced_throughout_ = true;
  Nanoseconds host_origin_ = 0;  // the host's clock at machine_origin_
  Nanoseconds machine_origin_ = 0;
  Nanoseconds next_check_ = pacing_check_ns;
  Nanoseconds slept_ns_ = 0;
  std::atomic<Nanoseconds> last_check_{0};
};

}  // namespace sim
