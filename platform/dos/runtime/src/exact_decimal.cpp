/*
 * Turns a double into decimal text without floating-point arithmetic. The constructor splits the
 * bits into an integer and a binary fraction, and the formatting methods work on copies of these,
 * so one value can be formatted repeatedly. They draw digits into a DecimalText, compare what is
 * left with one half and carry a round-up back through the text. Zeros past the last exact digit
 * are only counted, which keeps the text within its fixed buffer whatever precision is asked for.
 */
#include "exact_decimal.h"

namespace dos_runtime {

namespace {

// A remainder below this fits 32 bits, and so does the quotient of (remainder, next word) by it,
// which the long division in integer_digits relies on.
constexpr std::uint32_t chunk = 1000000000;  // nine decimal digits
constexpr int chunk_digits = 9;

bool odd_digit(char c) {
  return ((c - '0') & 1) != 0;
}

}  // namespace

// "2.500" becomes "2.5" and "3.000" becomes "3". Text without a point is left alone, since its
// zeros are part of the integer. The point also stops the loop that drops zeros.
void DecimalText::strip_fraction_zeros() {
  std::size_t point = 0;
  while (point < size_ && text_[start_ + point] != '.') ++point;
  if (point == size_)
    return;
  trailing_zeros_ = 0;
  while (text_[start_ + size_ - 1] == '0') --size_;
  if (text_[start_ + size_ - 1] == '.')
    --size_;
}

// Adds one to the last digit, turning nines to zeros on the way left. When all are nines, "9.99"
// becomes "10.00" and the new 1 takes the spare cell that clear() leaves in front; there is room
// for only one such carry.
bool DecimalText::round_up() {
  for (std::size_t i = size_; i-- > 0;) {
    char& c = text_[start_ + i];
    if (c == '.')
      continue;
    if (c != '9') {
      ++c;
      return false;
    }
    c = '0';
  }
  text_[--start_] = '1';
  ++size_;
  return true;
}

ExactDecimal::ExactDecimal(double value) {
  std::uint64_t bits = 0;
  const unsigned char* from = reinterpret_cast<const unsigned char*>(&value);
  // The highest byte comes first, as the processor stores doubles little-endian.
  for (int i = 7; i >= 0; --i) bits = bits << 8 | from[i];

  negative_ = (bits >> 63) != 0;
  const int biased = static_cast<int>(bits >> 52 & 0x7FF);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  // Infinity and NaN leave both big numbers at zero, so callers have to test finite() before
  // formatting.
  if (biased == 0x7FF) {
    finite_ = false;
    nan_ = mantissa != 0;
    return;
  }
  // The mantissa is taken as an integer, hence 1075 rather than the bias of 1023. Subnormals have
  // no implicit leading bit and share the exponent of the smallest normal numbers.
  int exponent = -1074;
  if (biased != 0) {
    mantissa |= std::uint64_t{1} << 52;
    exponent = biased - 1075;
  }
  if (exponent >= 0) {
    // m x 2^e: the mantissa's two words shifted up by whole words and then by bits.
    const int words = exponent / 32;
    const int shift = exponent % 32;
    const std::uint32_t parts[2] = {static_cast<std::uint32_t>(mantissa),
                                    static_cast<std::uint32_t>(mantissa >> 32)};
    for (int i = 0; i < 2; ++i) {
      const std::uint64_t moved = static_cast<std::uint64_t>(parts[i]) << shift;
      integer_.words[words + i] |= static_cast<std::uint32_t>(moved);
      integer_.words[words + i + 1] |= static_cast<std::uint32_t>(moved >> 32);
    }
    // The largest exponent is 971, which gives 30 whole words and 33 used, within the 36 of Big.
    integer_.used = words + 3;
    integer_.trim();
    return;
  }
  fraction_bits_ = -exponent;
  std::uint64_t whole = 0;
  std::uint64_t part = mantissa;
  // For 2.5 the mantissa is 5 x 2^50 with 51 fraction bits: whole is 2 and part is 2^50, one half.
  // From 64 bits on the shift would be undefined, and the 53-bit mantissa is all fraction anyway.
  if (fraction_bits_ < 64) {
    whole = mantissa >> fraction_bits_;
    part = mantissa & ((std::uint64_t{1} << fraction_bits_) - 1);
  }
  integer_.words[0] = static_cast<std::uint32_t>(whole);
  integer_.words[1] = static_cast<std::uint32_t>(whole >> 32);
  integer_.used = 2;
  integer_.trim();
  fraction_.words[0] = static_cast<std::uint32_t>(part);
  fraction_.words[1] = static_cast<std::uint32_t>(part >> 32);
  fraction_.used = 2;
  fraction_.trim();
}

int ExactDecimal::integer_digits(char* digits) const {
  Big rest = integer_;
  std::uint32_t chunks[40];
  int chunk_count = 0;
  // Each pass divides by 10^9 and yields nine digits, lowest first: 1234567890 gives 234567890,
  // then 1. At most 309 digits need 35 chunks.
  while (!rest.is_zero()) {
    std::uint32_t remainder = 0;
    for (int i = rest.used; i-- > 0;) {
      const std::uint64_t current = static_cast<std::uint64_t>(remainder) << 32 | rest.words[i];
      rest.words[i] = static_cast<std::uint32_t>(current / chunk);
      remainder = static_cast<std::uint32_t>(current % chunk);
    }
    rest.trim();
    chunks[chunk_count++] = remainder;
  }
  int count = 0;
  for (int c = chunk_count; c-- > 0;) {
    char block[chunk_digits];
    std::uint32_t value = chunks[c];
    for (int i = chunk_digits; i-- > 0;) {
      block[i] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
    int first = 0;
    // Only the top chunk loses its leading zeros; in later ones they are digits of the number.
    if (count == 0) {
      while (first < chunk_digits - 1 && block[first] == '0') ++first;
    }
    for (int i = first; i < chunk_digits; ++i) digits[count++] = block[i];
  }
  return count;
}

// The fraction stays below 2^bits, so after the multiplication the bits from `bits` upward are a
// digit from 0 to 9. They are then masked off to leave the next fraction.
int ExactDecimal::next_fraction_digit(Big& fraction, int bits) {
  std::uint32_t carry = 0;
  for (int i = 0; i < fraction.used; ++i) {
    const std::uint64_t product = static_cast<std::uint64_t>(fraction.words[i]) * 10 + carry;
    fraction.words[i] = static_cast<std::uint32_t>(product);
    carry = static_cast<std::uint32_t>(product >> 32);
  }
  if (carry != 0)
    fraction.words[fraction.used++] = carry;

  const int word = bits / 32;
  const int shift = bits % 32;
  std::uint64_t top = 0;
  if (word < fraction.used)
    top = fraction.words[word];
  if (word + 1 < fraction.used)
    top |= static_cast<std::uint64_t>(fraction.words[word + 1]) << 32;
  const int digit = static_cast<int>(top >> shift);
  if (word < fraction.used) {
    fraction.words[word] &= shift == 0 ? 0 : (std::uint32_t{1} << shift) - 1;
    fraction.used = word + 1;
    fraction.trim();
  }
  return digit;
}

int ExactDecimal::compare_with_half(const Big& fraction, int bits) {
  if (bits == 0 || fraction.is_zero())
    return -1;
  // Bit `bits - 1` alone is worth one half: without it the rest is less, with any lower bit set it
  // is more, and otherwise it is a tie.
  const int half_word = (bits - 1) / 32;
  const std::uint32_t half_bit = std::uint32_t{1} << ((bits - 1) % 32);
  if (half_word >= fraction.used || (fraction.words[half_word] & half_bit) == 0)
    return -1;
  if ((fraction.words[half_word] & (half_bit - 1)) != 0)
    return 1;
  for (int i = 0; i < half_word; ++i) {
    if (fraction.words[i] != 0)
      return 1;
  }
  return 0;
}

void ExactDecimal::fixed(int decimals, bool point_always, DecimalText& text) const {
  text.clear();
  char digits[320];
  const int count = integer_digits(digits);
  if (count == 0)
    text.append('0');
  for (int i = 0; i < count; ++i) text.append(digits[i]);
  if (decimals > 0 || point_always)
    text.append('.');

  Big rest = fraction_;
  // A fraction of n bits ends within n decimals, so further digits are zeros and are only counted.
  const int exact = decimals < fraction_bits_ ? decimals : fraction_bits_;
  for (int i = 0; i < exact; ++i) {
    text.append(static_cast<char>('0' + next_fraction_digit(rest, fraction_bits_)));
  }
  text.trailing_zeros_ = decimals - exact;
  if (decimals < fraction_bits_) {
    const int versus_half = compare_with_half(rest, fraction_bits_);
    // With no decimals and a forced point, the last digit stands before the point. Ties go to
    // even: 2.5 gives "2" and 3.5 gives "4".
    const char last = text.text_[text.start_ + text.size_ - (decimals > 0 ? 1 : 1 + point_always)];
    if (versus_half > 0 || (versus_half == 0 && odd_digit(last)))
      text.round_up();
  }
}

// `count` must be at least 1, as the rounding reads the last digit kept.
int ExactDecimal::significant_digits(int count, DecimalText& text) const {
  text.clear();
  constexpr int capacity = static_cast<int>(sizeof text.text_) - 2;
  if (integer_.is_zero() && fraction_.is_zero()) {
    const int stored = count < capacity ? count : capacity;
    for (int i = 0; i < stored; ++i) text.append('0');
    text.trailing_zeros_ = count - stored;
    return 0;
  }

  char digits[320];
  const int integer_count = integer_digits(digits);
  Big rest = fraction_;
  int exponent = 0;
  int produced = 0;
  if (integer_count > 0) {
    exponent = integer_count - 1;
    if (count < integer_count) {
      // Cut inside the integer part: the first digit dropped, and whether anything after it
      // is not zero, decide.
      for (int i = 0; i < count; ++i) text.append(digits[i]);
      const char dropped = digits[count];
      bool beyond = !rest.is_zero();
      for (int i = count + 1; i < integer_count && !beyond; ++i) beyond = digits[i] != '0';
      const bool up = dropped > '5' || (dropped == '5' && (beyond || odd_digit(digits[count - 1])));
      // 99950 to three digits ties on an odd 9 and becomes "1000"; dropping the last zero and
      // raising the exponent gives 1.00e+05.
      if (up && text.round_up()) {
        --text.size_;
        ++exponent;
      }
      return exponent;
    }
    for (int i = 0; i < integer_count; ++i) text.append(digits[i]);
    produced = integer_count;
  } else {
    exponent = -1;
    int digit = next_fraction_digit(rest, fraction_bits_);
    // Ends because the value is not zero here. 0.05 yields 0, then 5, with exponent -2.
    while (digit == 0) {
      --exponent;
      digit = next_fraction_digit(rest, fraction_bits_);
    }
    text.append(static_cast<char>('0' + digit));
    produced = 1;
  }
  while (produced < count && !rest.is_zero()) {
    text.append(static_cast<char>('0' + next_fraction_digit(rest, fraction_bits_)));
    ++produced;
  }
  text.trailing_zeros_ = count - produced;
  // With fewer digits produced than asked for, the fraction ran out and the text is already exact.
  if (produced == count) {
    const int versus_half = compare_with_half(rest, fraction_bits_);
    const char last = text.text_[text.start_ + text.size_ - 1];
    if ((versus_half > 0 || (versus_half == 0 && odd_digit(last))) && text.round_up()) {
      --text.size_;
      ++exponent;
    }
  }
  return exponent;
}

void ExactDecimal::scientific(int decimals, bool point_always, bool upper,
                              DecimalText& text) const {
  int exponent = significant_digits(decimals + 1, text);
  if (decimals > 0 || point_always) {
    // The point after the first digit.
    char* first = text.text_ + text.start_;
    // Moves from the end so that no digit is overwritten before it is copied.
    for (std::size_t i = text.size_; i > 1; --i) first[i] = first[i - 1];
    first[1] = '.';
    ++text.size_;
  }
  char* out = text.exponent_;
  *out++ = upper ? 'E' : 'e';
  *out++ = exponent < 0 ? '-' : '+';
  if (exponent < 0)
    exponent = -exponent;
  // The exponent has at least two digits, and a third only when needed.
  if (exponent >= 100)
    *out++ = static_cast<char>('0' + exponent / 100);
  *out++ = static_cast<char>('0' + exponent / 10 % 10);
  *out++ = static_cast<char>('0' + exponent % 10);
  text.exponent_size_ = static_cast<std::size_t>(out - text.exponent_);
}

// Does the whole conversion because rounding can raise the exponent: 9.96 to two digits is 10,
// exponent 1.
int ExactDecimal::rounded_exponent(int significant) const {
  DecimalText scratch;
  return significant_digits(significant, scratch);
}

}  // namespace dos_runtime
