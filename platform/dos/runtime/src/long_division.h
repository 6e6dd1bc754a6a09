#pragma once

// 64-bit division with 32-bit operations only, for the helpers the compiler calls on a 386
// (__udivdi3 and its kin). Portable, so that the host's tests compare it with its own division.

#include <cstdint>

namespace dos_runtime {

// The quotient, truncated; the remainder in `remainder`. The divisor is not 0.
std::uint64_t divide_unsigned(std::uint64_t dividend, std::uint64_t divisor,
                              std::uint64_t& remainder);

// C's signed division: the quotient truncated toward zero, the remainder of the dividend's sign.
std::int64_t divide_signed(std::int64_t dividend, std::int64_t divisor, std::int64_t& remainder);

}  // namespace dos_runtime
