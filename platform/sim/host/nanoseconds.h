#pragma once

#include <cstdint>
#include <limits>

namespace sim {

// Time in nanoseconds, on the host's clocks and on the machine's.
using Nanoseconds = std::int64_t;

inline constexpr Nanoseconds nanoseconds_per_second = 1'000'000'000;

// A time that never comes: what a device that waits for nothing names as its next event.
inline constexpr Nanoseconds never = std::numeric_limits<Nanoseconds>::max();

}  // namespace sim
