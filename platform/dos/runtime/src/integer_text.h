#pragma once

// The strtol family's engine, portable so that the host's tests compare it with glibc's: white
// space, a sign, a base prefix where the base allows one, then digits. The result is clamped to
// the range given, and `error` says ERANGE (clamped) or EINVAL (a base that is neither 0 nor
// 2 to 36); otherwise it is left alone.

#include <cstdint>

namespace dos_runtime {

// A value in [minimum, maximum]. `end` (when not null) is where the digits stopped, or the text
// itself when there were none.
std::int64_t parse_signed(const char* text, char** end, int base, std::int64_t minimum,
                          std::int64_t maximum, int& error);

// The magnitude up to `maximum`, negated (modulo 2^64) after a minus sign, as strtoul does.
std::uint64_t parse_unsigned(const char* text, char** end, int base, std::uint64_t maximum,
                             int& error);

}  // namespace dos_runtime
