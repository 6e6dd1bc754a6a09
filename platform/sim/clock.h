#pragma once

#include <cstdint>

namespace sim {

using Nanoseconds = std::int64_t;

// The machine's one time base, shared by the timer and the VGA's raster: nanoseconds since the
// machine was powered on, on CLOCK_MONOTONIC, or on a clock that a test steps by hand.
// Async-signal-safe.
Nanoseconds machine_time() noexcept;

}  // namespace sim
