#pragma once

#include <cstdint>

namespace sim {

using Nanoseconds = std::int64_t;

inline constexpr Nanoseconds nanoseconds_per_second = 1'000'000'000;

// The machine's one time base, shared by the timer and the VGA's raster: nanoseconds since the
// machine was powered on, on CLOCK_MONOTONIC, or on a clock that a test steps by hand.
// Async-signal-safe.
Nanoseconds machine_time() noexcept;

// Control of the time base, for the machine itself and its test controls.
namespace clock {

// The host's CLOCK_MONOTONIC, not offset.
Nanoseconds monotonic_now() noexcept;

enum class Kind : std::uint8_t { real, stepped };

// Machine time 0 is now. Real time runs on from here; stepped time stands at 0 until a test (or
// a bus cycle) advances it.
void reset(Kind kind) noexcept;

bool stepped() noexcept;

// CLOCK_MONOTONIC at machine time 0 (real time only).
Nanoseconds origin() noexcept;

// Moves stepped time forward by `duration`, or to `time`; never backward.
void advance(Nanoseconds duration) noexcept;
void advance_to(Nanoseconds time) noexcept;

}  // namespace clock
}  // namespace sim
