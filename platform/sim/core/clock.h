#pragma once

#include <cstdint>

#include "sim/host/nanoseconds.h"

namespace sim {

// The machine's one time base, shared by the timer, the VGA's raster, the bus and the trace:
// nanoseconds since the machine was powered on, on a clock that a test steps by hand or in real
// time. Real time is the time the machine's processor had, that is the time its thread ran: what
// the host takes from the process (another process's turn, a stop, a write that blocks on a slow
// pipe) is no time of the machine's, as an emulated PC's timers advance only with what it does.
// It never runs backward. Async-signal-safe.
Nanoseconds machine_time() noexcept;

// Control of the time base, for the machine itself and its test controls.
namespace clock {

// The host's CLOCK_MONOTONIC, not offset.
Nanoseconds monotonic_now() noexcept;

// Two reads of the monotonic clock on the processor's thread further apart than this may have
// had the thread off the processor in between, so the read asks the thread's CPU clock how much
// of it the thread ran. A stall shorter than this (a host interrupt, say) stays in machine time
// until the next such read, which takes it out again.
inline constexpr Nanoseconds gap_ns = 20'000;

enum class Kind : std::uint8_t { real, stepped };

// Machine time 0 is now. Real time runs on from here, with the calling thread as the machine's
// processor; stepped time stands at 0 until a test (or a bus cycle) advances it.
void reset(Kind kind) noexcept;

// In the child of a fork: its one thread is the processor, on a CPU clock that started again.
void after_fork_in_child() noexcept;

bool stepped() noexcept;

// Real time only: the host's CLOCK_MONOTONIC when machine time reaches `time` if the processor
// runs from now on, for a host timer that is to fire then.
Nanoseconds host_time_at(Nanoseconds time) noexcept;

// Real time only: the host's time since machine time 0, of which machine time had the share
// that the processor's thread ran.
Nanoseconds real_time() noexcept;

// Moves stepped time forward by `duration`, or to `time`; never backward.
void advance(Nanoseconds duration) noexcept;
void advance_to(Nanoseconds time) noexcept;

}  // namespace clock
}  // namespace sim
