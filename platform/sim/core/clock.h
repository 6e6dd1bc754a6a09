#pragma once

#include <cstdint>

#include "sim/host/nanoseconds.h"

namespace sim {

// The machine's one time base, shared by the timer, the VGA's raster, the bus and the trace:
// nanoseconds since the machine was powered on. It is made of what the program does, as an
// emulated PC's time is made of the emulated processor's cycles: each platform operation moves
// it on by its cost under the machine profile, and the program's own code between operations
// costs nothing. No host clock enters it; the machine is only paced to the host's clock (see
// pacing.h). Moved only by the main thread (its main line and its handlers); other threads read
// the last value. Async-signal-safe.
Nanoseconds machine_time() noexcept;

// Control of the time base, for the machine itself and its test controls.
namespace clock {

// The host's CLOCK_MONOTONIC, not offset: for pacing and for what the host's user sees.
Nanoseconds monotonic_now() noexcept;

// In real time the machine runs by itself, paced to the host's clock; on the stepped clock a
// test also moves the time by hand, and nothing paces it.
enum class Kind : std::uint8_t { real, stepped };

// Machine time 0 is now; nothing is due.
void reset(Kind kind) noexcept;

bool stepped() noexcept;

// The host's time since machine time 0.
Nanoseconds real_time() noexcept;

// An operation's cost: the time moves on by `duration`, and when it reaches the machine's next
// due time the main line's attention is asked for, so that the operation's end serves what came
// due. One compare, no device poll.
void advance(Nanoseconds duration) noexcept;
// The same to `time`; never backward.
void advance_to(Nanoseconds time) noexcept;

// The machine time at which the machine has something to do next (a timer edge, a retrace the
// monitor copies, a pacing check), or `never`; set by the machine after each poll of its
// devices.
void set_next_due(Nanoseconds time) noexcept;
Nanoseconds next_due() noexcept;

}  // namespace clock
}  // namespace sim
