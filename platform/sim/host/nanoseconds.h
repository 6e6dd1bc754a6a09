#pragma once

#include <cstdint>

namespace sim {

// Time in nanoseconds, on the host's clocks and on the machine's.
using Nanoseconds = std::int64_t;

inline constexpr Nanoseconds nanoseconds_per_second = 1'000'000'000;

}  // namespace sim
