/*
 * Builds 64-bit quotients and remainders from shifts, comparisons and subtractions, with no 64-bit
 * / or %, which on a 386 the compiler would turn into calls to the very helpers this serves.
 * divide_signed passes magnitudes to divide_unsigned and puts the signs back.
 */
#include "long_division.h"

namespace dos_runtime {

std::uint64_t divide_unsigned(std::uint64_t dividend, std::uint64_t divisor,
                              std::uint64_t& remainder) {
  if ((dividend >> 32) == 0 && (divisor >> 32) == 0) {
    const std::uint32_t a = static_cast<std::uint32_t>(dividend);
    const std::uint32_t b = static_cast<std::uint32_t>(divisor);
    remainder = a % b;
    return a / b;
  }
  // Shift and subtract, one quotient bit a step, from the dividend's highest bit down.
  std::uint64_t quotient = 0;
  std::uint64_t rest = 0;
  for (int bit = 63; bit >= 0; --bit) {
    // The shift loses no bit, even with a divisor above 2^63, because `rest` is at most the number
    // formed by the dividend bits taken so far.
    rest = rest << 1 | (dividend >> bit & 1);
    if (rest >= divisor) {
      rest -= divisor;
      quotient |= std::uint64_t{1} << bit;
    }
  }
  remainder = rest;
  return quotient;
}

std::int64_t divide_signed(std::int64_t dividend, std::int64_t divisor, std::int64_t& remainder) {
  const bool negative_dividend = dividend < 0;
  // For -7 / 2 the magnitudes give 3 and 1; the signs differ, so the quotient is -3, and the
  // remainder follows the dividend: -1.
  const bool negative_quotient = negative_dividend != (divisor < 0);
  const std::uint64_t a = negative_dividend ? 0 - static_cast<std::uint64_t>(dividend)
                                            : static_cast<std::uint64_t>(dividend);
  const std::uint64_t b =
      divisor < 0 ? 0 - static_cast<std::uint64_t>(divisor) : static_cast<std::uint64_t>(divisor);
  std::uint64_t rest = 0;
  const std::uint64_t quotient = divide_unsigned(a, b, rest);
  remainder = static_cast<std::int64_t>(negative_dividend ? 0 - rest : rest);
  return static_cast<std::int64_t>(negative_quotient ? 0 - quotient : quotient);
}

}  // namespace dos_runtime
