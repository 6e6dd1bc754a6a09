#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sim/host/nanoseconds.h"

namespace sim {

// How much of the real time a paced run's machine had, and what held it back.
struct RunTimes {
  Nanoseconds real_ns = 0;  // since power-on, the time the monitor held the machine left out
  Nanoseconds machine_ns = 0;
  std::uint32_t percent = 100;  // the speed asked for
  // The main thread's, since power-on (see MainThreadTimes).
  Nanoseconds processor_ns = 0;
  std::optional<Nanoseconds> runnable_ns = {};  // nothing where the host does not say
  Nanoseconds stopped_ns = 0;
  Nanoseconds paced_sleep_ns = 0;  // what pacing slept, machine time ahead of the host's clock
};

// The machine's share of real time, rounded down.
std::uint32_t share_percent(const RunTimes& times) noexcept;

// Whether the host held the machine back: a share below 90% of the speed asked for, in a run of a
// tenth of a second or more. A run of a moment spends most of its real time powering on and
// shutting down, which no figure of it depends on, and nobody timed it.
bool held_back(const RunTimes& times) noexcept;

// What held the machine back, each with the time it lost the machine, at most the real time beyond
// what the speed asked for (the rest it made up afterwards). The real time is the main thread's
// time on a processor, on a run queue, stopped, in pacing's sleep, and off the processor
// otherwise: blocked outside the machine (a write that a terminal or pipe did not take). What the
// time off the processor does not explain of the time lost was lost with the main line on the
// processor: the host could not run the program as fast as the speed asks.
struct HoldingCauses {
  Nanoseconds other_programs_ns = 0;  // on a run queue while other work had the processor
  Nanoseconds stop_ns = 0;
  Nanoseconds waiting_ns = 0;        // blocked outside the machine
  Nanoseconds off_processor_ns = 0;  // the last two and the first together, where the host
                                     // does not say the time on a run queue
  Nanoseconds slow_host_ns = 0;
};
HoldingCauses holding_causes(const RunTimes& times) noexcept;

// "blitmark: the simulated PC had <n>% of real time, held back <t> by <cause>[, <t> by <cause>]
// [and <t> by <cause>]; the figures are the simulated PC's", with each cause that took a tenth of
// the real time, or the largest where none did; largest first.
std::string share_line(const RunTimes& times);

}  // namespace sim
