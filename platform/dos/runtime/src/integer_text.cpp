/*
 * Turns text into an integer clamped to the caller's range. scan does the shared work on white
 * space, sign, prefix and digits and yields a magnitude with a sign flag; parse_signed and
 * parse_unsigned then check it against their limits and apply the sign. Magnitudes stay unsigned
 * until the end, so the lowest signed value needs no special case.
 */
#include "integer_text.h"

#include <cerrno>

namespace dos_runtime {

namespace {

bool is_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// The digit's value, or 36 for a character that is no digit in any base.
int digit_value(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z')
    return c - 'A' + 10;
  return 36;
}

struct Scanned {
  std::uint64_t magnitude = 0;
  bool negative = false;
  bool too_large = false;  // the magnitude passed `limit`
};

// Takes the number's text from `text`; the magnitude saturates just above `limit`.
Scanned scan(const char* text, char** end, int base, std::uint64_t limit, int& error) {
  Scanned scanned;
  if (end != nullptr)
    *end = const_cast<char*>(text);
  if (base < 0 || base == 1 || base > 36) {
    error = EINVAL;
    return scanned;
  }
  const char* p = text;
  while (is_space(*p)) ++p;
  if (*p == '+' || *p == '-') {
    scanned.negative = *p == '-';
    ++p;
  }
  // A 0x prefix counts only when a hexadecimal digit follows it; otherwise the 0 is the number.
  if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
      digit_value(p[2]) < 16) {
    p += 2;
    base = 16;
  } else if (base == 0) {
    base = p[0] == '0' ? 8 : 10;
  }
  const char* digits = p;
  // Digits are still consumed after an overflow, so `end` lands after the whole number; the
  // magnitude then stays at its last value that fitted.
  for (int digit = digit_value(*p); digit < base; digit = digit_value(*++p)) {
    if (scanned.too_large)
      continue;
    const std::uint64_t ubase = static_cast<std::uint64_t>(base);
    const std::uint64_t udigit = static_cast<std::uint64_t>(digit);
    // Tested before multiplying, so the product cannot wrap. With limit 127 and base 10, 12
    // followed by 7 passes because (127 - 7) / 10 is 12, while 12 followed by 8 gives 119 / 10 =
    // 11 and is too large.
    if (scanned.magnitude > (limit - udigit) / ubase) {
      scanned.too_large = true;
    } else {
      scanned.magnitude = scanned.magnitude * ubase + udigit;
    }
  }
  if (p != digits && end != nullptr)
    *end = const_cast<char*>(p);
  return scanned;
}

}  // namespace

std::int64_t parse_signed(const char* text, char** end, int base, std::int64_t minimum,
                          std::int64_t maximum, int& error) {
  // For a minimum of -128 this is 128, against a positive limit of 127. scan gets the larger and
  // the sign decides afterwards, so "-128" fits while "128" is clamped to 127.
  const std::uint64_t negative_limit = 0 - static_cast<std::uint64_t>(minimum);
  const std::uint64_t positive_limit = static_cast<std::uint64_t>(maximum);
  const std::uint64_t limit = negative_limit > positive_limit ? negative_limit : positive_limit;
  const Scanned scanned = scan(text, end, base, limit, error);
  if (scanned.negative) {
    if (scanned.too_large || scanned.magnitude > negative_limit) {
      error = ERANGE;
      return minimum;
    }
    return static_cast<std::int64_t>(0 - scanned.magnitude);
  }
  if (scanned.too_large || scanned.magnitude > positive_limit) {
    error = ERANGE;
    return maximum;
  }
  return static_cast<std::int64_t>(scanned.magnitude);
}

std::uint64_t parse_unsigned(const char* text, char** end, int base, std::uint64_t maximum,
                             int& error) {
  const Scanned scanned = scan(text, end, base, maximum, error);
  if (scanned.too_large) {
    error = ERANGE;
    return maximum;
  }
  return scanned.negative ? 0 - scanned.magnitude : scanned.magnitude;
}

}  // namespace dos_runtime
